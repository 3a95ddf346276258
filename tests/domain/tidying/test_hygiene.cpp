// Data-hygiene findings on small catalogues: the duplicate rule, the pool rule with and without
// an archive root, what each kind fills, the order of the result, odd data, resolving a finding
// to a folder, and the summary.

#include <gtest/gtest.h>

#include "domain/assessment/quality_failures.hpp"
#include "domain/tidying/duplicate_rule.hpp"
#include "domain/tidying/hygiene.hpp"
#include "domain/tidying/tidying_fixture.hpp"

using namespace corvane;
using hygiene::Finding;
namespace fs = std::filesystem;

namespace {

// Fills a small catalogue row by row, runs hygiene::findings over it and checks which rows come
// back, in what order and with which fields. The helpers volume, frame and set write to the
// catalogue behind db(); of_kind narrows the result to one kind and paths reduces it to the
// relative paths, both keeping the order. The pool name and the optional archive root are passed
// on to the search, so one catalogue can be judged under several pool rules. The later tests hand
// findings on to summarize and resolve_path. Where a test reads rows by index, an ASSERT on the
// size or the paths comes first.
class Hygiene : public test::TidyingTest {
 protected:
  // Runs the full search and picks from it, so the rows keep the order they have among all kinds.
  // Other findings caused by the same frames drop out here and cannot disturb a test about one
  // kind.
  std::vector<Finding> of_kind(std::string_view kind, std::string_view pool = hygiene::POOL_ROOT,
                               const std::optional<std::string>& root = std::nullopt) {
    std::vector<Finding> out;
    for (Finding& f : hygiene::findings(db(), pool, root))
      if (f.kind == kind) out.push_back(std::move(f));
    return out;
  }
  static std::vector<std::string> paths(const std::vector<Finding>& rows) {
    std::vector<std::string> out;
    for (const Finding& f : rows) out.push_back(f.relative_path);
    return out;
  }
};

const std::string HASH_A(64, 'a');
const std::string HASH_B(64, 'b');

// The first path by code point is the copy that is kept, and capitals sort before small letters:
// Archive, then Lights, then copy. So Archive/x.fits is no finding itself, and the other two
// follow in that order.
TEST_F(Hygiene, DuplicatesAreEveryCopyAfterTheFirstByPathOnOneVolume) {
  const int64_t disk = volume("Disk");
  const int64_t other = volume("Other");
  frame(disk, "Lights/x.fits", "light", HASH_A, 100);
  frame(disk, "copy/x.fits", "light", HASH_A, 100);
  frame(disk, "Archive/x.fits", "light", HASH_A, 100);
  frame(disk, "one/y.fits", "light", HASH_B, 50);  // the same hash on another volume: no group
  frame(other, "two/y.fits", "light", HASH_B, 50);
  frame(disk, "a/nohash.fits", "light", std::nullopt);  // frames without hash never count
  frame(disk, "b/nohash.fits", "light", std::nullopt);
  frame(disk, "a/empty.fits", "light", std::string());
  frame(disk, "b/empty.fits", "light", std::string());

  const std::vector<Finding> rows = of_kind(hygiene::KIND_DUPLICATE);
  ASSERT_EQ(paths(rows), (std::vector<std::string>{"Lights/x.fits", "copy/x.fits"}));
  // Each finding points to the kept copy, and copy_count includes that copy: two findings come
  // from a group of three.
  for (const Finding& f : rows) {
    EXPECT_EQ(f.related_path, "Archive/x.fits");
    EXPECT_EQ(f.copy_count, 3);
    EXPECT_EQ(f.size_bytes, 100);
    EXPECT_EQ(f.volume, "Disk");
    EXPECT_EQ(f.location_id, disk);
  }

  // The rule underneath gives the same answer. The HASH_B pair lies on two volumes and the other
  // four rows have a null or empty hash, so only the HASH_A group is left.
  const std::vector<duplicate_rule::Group> groups = duplicate_rule::groups(db());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].location_id, disk);
  EXPECT_EQ(groups[0].kept().relative_path, "Archive/x.fits");
  EXPECT_EQ(groups[0].copies.size(), 3u);
}

TEST_F(Hygiene, CopiesAreOrderedByCodePointNotByLocale) {
  const int64_t disk = volume("Disk");
  // Code points: "Z" (0x5A) < "a" (0x61) < "É" (0xC9) < "é" (0xE9).
  for (const char* path : {"é/x.fits", "a/x.fits", "É/x.fits", "Z/x.fits"}) frame(disk, path, "light", HASH_A);
  // The frames went in as é, a, É, Z, so neither the order of insertion nor its reverse can pass
  // for the sorted one.
  const std::vector<duplicate_rule::Group> groups = duplicate_rule::groups(db());
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> order;
  for (const auto& copy : groups[0].copies) order.push_back(copy.relative_path);
  // A locale would put a, é and É side by side and Z last. In UTF-8 the order of the bytes equals
  // the order of the code points, so a plain byte comparison gives this result.
  EXPECT_EQ(order, (std::vector<std::string>{"Z/x.fits", "a/x.fits", "É/x.fits", "é/x.fits"}));
}

// One frame judged under one pool name. The type matters twice: it decides whether the pool rule
// applies, and it is the evidence expected on a stray.
struct PoolCase {
  const char* name;
  std::string pool;
  std::string path;
  std::string type;
  bool stray;
};

TEST_F(Hygiene, PoolRuleTestsTheStartOfThePathInLowerCase) {
  // The rule compares the lower-cased path with the lower-cased pool folder plus its slash. Thus
  // "calibrations/d.fits" does not start with "calibration/", and "astro/calibration/d.fits" has
  // it in the wrong place. The "_" and "%" cases would turn out not stray if the pool name were
  // used as an SQL LIKE pattern, where both are wildcards.
  const std::vector<PoolCase> cases = {
      {"pool at the top, any case", "Calibration", "calibration/darks/d.fits", "dark", false},
      {"slashes around the pool folder", "/Calibration/", "Calibration/d.fits", "dark", false},
      {"Unicode lower case", "Étalonnage", "étalonnage/d.fits", "bias", false},
      {"underscore matches only itself", "Cal_b", "calXb/d.fits", "dark", true},
      {"percent matches only itself", "Cal%", "Calibration/d.fits", "dark", true},
      {"outside the pool", "Calibration", "Lights/d.fits", "dark", true},
      {"bias outside the pool", "Calibration", "Lights/b.fits", "bias", true},
      {"pool folder deeper down is not the pool", "Calibration", "Astro/Calibration/d.fits", "dark", true},
      {"the folder name alone is no prefix", "Calibration", "Calibrations/d.fits", "dark", true},
      {"flats never", "Calibration", "Lights/f.fits", "flat", false},
      {"dark flats never", "Calibration", "Lights/df.fits", "dark_flat", false},
      {"lights never", "Calibration", "Lights/l.fits", "light", false},
      {"a placeholder is literal text", "{camera}", "{camera}/Darks/d.fits", "dark", false},
      {"a placeholder matches no camera", "{camera}", "ZWO/Darks/d.fits", "dark", true},
  };
  const int64_t disk = volume("Disk");
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = frame(disk, c.path, c.type);
    const std::vector<Finding> rows = of_kind(hygiene::KIND_POOL_STRAY, c.pool);
    // The size is asserted, not just expected, because rows[0] is read next.
    ASSERT_EQ(rows.size(), c.stray ? 1u : 0u);
    if (c.stray) {
      EXPECT_EQ(rows[0].evidence, std::vector<std::string>{c.type});
    }
    // The search covers the whole catalogue, so a frame left behind would be counted in the next
    // case. Some paths, such as Calibration/d.fits, are also used by more than one case.
    db().exec("DELETE FROM frame WHERE id = ?", {id});
  }
}

TEST_F(Hygiene, AnArchiveRootAddsItsPoolOnTheVolumeWithTheLongestMountHoldingIt) {
  // The mounts are nested: a root at m/inner/Astro lies below both m and m/inner. The longer mount
  // wins, so the root belongs to Inner and is "Astro" there.
  const fs::path outer = root() / "m";
  const fs::path inner = outer / "inner";
  const int64_t disk_outer = volume("Outer", outer.string());
  const int64_t disk_inner = volume("Inner", inner.string());
  const int64_t elsewhere = volume("Elsewhere", (root() / "x").string());
  // The only frame the root rescues. On Inner the second pool is Astro/Calibration, matched in any
  // case like the first.
  frame(disk_inner, "Astro/calibration/d.fits", "dark");
  frame(disk_outer, "inner/Astro/Calibration/d.fits", "dark");  // the outer volume: no root here
  frame(elsewhere, "Astro/Calibration/d.fits", "dark");
  frame(disk_inner, "Astro/Lights/d.fits", "dark");
  // Inside the plain pool at the top of its volume, so it is a stray in none of the searches
  // below.
  frame(disk_inner, "Calibration/top.fits", "bias");

  const std::string archive = (inner / "Astro").string();
  // The rows are sorted by volume label first: Elsewhere, Inner, Outer. The first path is
  // therefore the one on Elsewhere, which looks like the archive pool but lies on another volume.
  EXPECT_EQ(paths(of_kind(hygiene::KIND_POOL_STRAY, "Calibration", archive)),
            (std::vector<std::string>{"Astro/Calibration/d.fits", "Astro/Lights/d.fits",
                                      "inner/Astro/Calibration/d.fits"}));
  // Without the root (the count after a scan) the dark filed below it is a stray too.
  EXPECT_EQ(of_kind(hygiene::KIND_POOL_STRAY).size(), 4u);
  // A root at the top of the volume is the plain pool rule; a root on no known volume adds nothing.
  EXPECT_EQ(of_kind(hygiene::KIND_POOL_STRAY, "Calibration", inner.string()).size(), 4u);
  // Four is all five frames but Calibration/top.fits, the same count as without a root.
  EXPECT_EQ(of_kind(hygiene::KIND_POOL_STRAY, "Calibration", std::string("/nowhere/Astro")).size(), 4u);
}

TEST_F(Hygiene, EachKindFillsWhatItRestsOn) {
  const int64_t disk = volume("Disk");
  // A dark outside the pool that is also marked as edited gives two findings, one of each kind.
  // This is why its path is listed twice below.
  const int64_t edited = frame(disk, "Lights/edited_dark.fits", "dark", std::nullopt, 4000);
  set(edited, "processing_origin = 'edited', processing_evidence = ?",
      {std::string(R"(["no capture signature", {"SWCREATE": "Editor"}])")});
  // Evidence that does not parse as JSON must not lose the finding: the raw text becomes its
  // single entry.
  const int64_t odd = frame(disk, "Lights/odd.fits", "light", std::nullopt, 10);
  set(odd, "processing_origin = 'edited', processing_evidence = ?", {std::string("not json")});

  // described_at is what makes an XISF finding count as opened. The capital suffix shows that the
  // ending is matched in any case.
  db::PipelineArtifact read{.storage_location_id = disk, .relative_path = "pi/FRAME.XISF", .file_size_bytes = 70};
  read.described_at = "2024-03-02T10:00:00Z";
  db::insert(db(), read);
  // Neither described nor given a size, so it is listed as not opened and adds nothing to the byte
  // sum.
  db::PipelineArtifact unread{.storage_location_id = disk, .relative_path = "pi/other.xisf"};
  db::insert(db(), unread);
  // An artifact with another ending gives no finding.
  db::PipelineArtifact fits{.storage_location_id = disk, .relative_path = "pi/master.fits"};
  db::insert(db(), fits);

  db::ScanError bad{.storage_location_id = disk, .relative_path = "Lights/bad.fits", .size_bytes = 30,
                    .error = "not a FITS file"};
  db::insert(db(), bad);

  // The two missing frames each lack one of the two times, and are inserted against their path
  // order, so both the sorting and the empty slots are tested.
  const int64_t never = frame(disk, "Lights/never.fits");
  set(never, "availability_state = 'missing', availability_evidence_at = '2024-05-01T08:00:00Z', scanned_at = NULL");
  const int64_t gone = frame(disk, "Lights/gone.fits");
  set(gone, "availability_state = 'missing', scanned_at = '2024-04-01T08:00:00Z'");

  // A root at the top is stored as "/" and reported with an empty path. The trailing slash of
  // "Remote/Share/" below is dropped in the same way.
  db::ScanRoot top{.storage_location_id = disk, .relative_path = "/"};
  top.last_coverage_state = "incomplete";
  db::insert(db(), top);
  // Needs the id that the insert above has set on top.
  db().exec("UPDATE scan_root SET last_scanned_at = '2024-06-01T00:00:00Z' WHERE id = ?", {top.id});
  db::ScanRoot far{.storage_location_id = disk, .relative_path = "Remote/Share/"};
  far.last_coverage_state = "unreachable";
  db::insert(db(), far);
  // A root whose last coverage is complete gives no finding.
  db::ScanRoot fine{.storage_location_id = disk, .relative_path = "Fine"};
  fine.last_coverage_state = "complete";
  db::insert(db(), fine);
  // An error of a single folder is listed under the same kind as the roots, told apart by its
  // missing detail and by the error text as evidence.
  db::ScanTreeError denied{.storage_location_id = disk, .relative_path = "", .error = "Permission denied"};
  db::insert(db(), denied);

  const std::vector<Finding> rows = hygiene::findings(db());
  std::vector<std::pair<std::string, std::string>> listed;
  for (const Finding& f : rows) listed.emplace_back(f.kind, f.relative_path);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"edited-fits", "Lights/edited_dark.fits"},
                        {"edited-fits", "Lights/odd.fits"},
                        {"xisf", "pi/FRAME.XISF"},
                        {"xisf", "pi/other.xisf"},
                        {"unreadable-fits", "Lights/bad.fits"},
                        {"pool-stray", "Lights/edited_dark.fits"},
                        {"missing", "Lights/gone.fits"},
                        {"missing", "Lights/never.fits"},
                        {"incomplete-scan", ""},
                        {"incomplete-scan", ""},
                        {"incomplete-scan", "Remote/Share"},
                    }));
  ASSERT_EQ(rows.size(), 11u);
  // Evidence stored as a JSON array gives one entry per element: a string loses its quotes, an
  // object stays JSON text.
  EXPECT_EQ(rows[0].evidence, (std::vector<std::string>{"no capture signature", R"({"SWCREATE": "Editor"})"}));
  EXPECT_EQ(rows[0].size_bytes, 4000);
  EXPECT_EQ(rows[1].evidence, std::vector<std::string>{"not json"});
  EXPECT_TRUE(rows[2].opened);
  EXPECT_EQ(rows[2].size_bytes, 70);
  EXPECT_FALSE(rows[3].opened);
  EXPECT_EQ(rows[4].evidence, std::vector<std::string>{"not a FITS file"});
  EXPECT_EQ(rows[4].size_bytes, 30);
  EXPECT_EQ(rows[5].evidence, std::vector<std::string>{"dark"});
  // The evidence of a missing file has fixed places, the last scan first and the time of the
  // availability evidence second. An unknown time is an empty string, so the second never moves
  // up.
  EXPECT_EQ(rows[6].evidence, (std::vector<std::string>{"2024-04-01T08:00:00Z", ""}));
  EXPECT_EQ(rows[7].evidence, (std::vector<std::string>{"", "2024-05-01T08:00:00Z"}));
  // The root at the top comes before the folder error of the same volume and path.
  EXPECT_EQ(rows[8].detail, "incomplete");
  EXPECT_EQ(rows[8].evidence, std::vector<std::string>{"2024-06-01T00:00:00Z"});
  EXPECT_EQ(rows[8].size_bytes, std::nullopt);
  EXPECT_EQ(rows[9].detail, std::nullopt);
  EXPECT_EQ(rows[9].evidence, std::vector<std::string>{"Permission denied"});
  EXPECT_EQ(rows[10].detail, "unreachable");
  for (const Finding& f : rows) EXPECT_EQ(f.location_id, disk);

  // Bytes are summed per finding, not per file: the 4000 of edited_dark.fits count once as edited
  // and once as pool stray. The two missing frames add 1000 each.
  const auto summary = hygiene::summarize(rows);
  EXPECT_EQ(summary.at("edited-fits"), 2);
  EXPECT_EQ(summary.at("incomplete-scan"), 3);
  EXPECT_EQ(summary.at("duplicate"), 0);
  // Sizes never recorded count 0.
  EXPECT_EQ(summary.at("bytes"), 4000 + 10 + 70 + 30 + 4000 + 1000 + 1000);
}

TEST_F(Hygiene, AFrameWhosePixelsCouldNotBeReadIsUnreadableUntilItsFileChanges) {
  const int64_t disk = volume("Disk");
  const int64_t cut = frame(disk, "Lights/cut.fits", "light", std::nullopt, 2880);
  frame(disk, "Lights/fine.fits");
  db::ScanError bad{.storage_location_id = disk, .relative_path = "Lights/bad.fits", .size_bytes = 30,
                    .error = "not a FITS file"};
  db::insert(db(), bad);
  // The failure is taken from the frame as it stands, with 2880 bytes on record, so it has to be
  // saved before the size is changed below.
  quality_failures::save(db(), {{cut, *quality_failures::failure_of(db(), cut, "OSError: image larger than its file")}});

  const std::vector<Finding> rows = of_kind(hygiene::KIND_UNREADABLE);
  // Scan errors and pixel failures share one kind and are sorted together by path. Only the detail
  // tells them apart, and a scan error has none.
  ASSERT_EQ(paths(rows), (std::vector<std::string>{"Lights/bad.fits", "Lights/cut.fits"}));
  EXPECT_EQ(rows[0].detail, std::nullopt);
  EXPECT_EQ(rows[1].detail, std::string(hygiene::DETAIL_PIXELS));
  EXPECT_EQ(rows[1].evidence, std::vector<std::string>{"OSError: image larger than its file"});
  EXPECT_EQ(rows[1].size_bytes, 2880);
  EXPECT_EQ(rows[1].location_id, disk);

  // A rescan stored another size: the old failure says nothing about the new file.
  set(cut, "file_size_bytes = 5760");
  EXPECT_EQ(paths(of_kind(hygiene::KIND_UNREADABLE)), std::vector<std::string>{"Lights/bad.fits"});
}

// The volumes are created against their label order, so sorting by id would put b-disk first. The
// volume with an empty label appears under its volume id, and is sorted by it.
TEST_F(Hygiene, OrderIsKindThenVolumeLabelThenPathByCodePoint) {
  const int64_t b = volume("b-disk");
  const int64_t a = volume("B-disk");
  const int64_t unnamed = volume("", std::nullopt, "uuid-unnamed");
  for (int64_t location : {b, a, unnamed}) {
    for (const char* path : {"z.fits", "É.fits", "a.fits"}) {
      set(frame(location, path), "availability_state = 'missing'");
    }
  }
  // Being a pool stray, a kind listed before missing, this dark leads the result.
  frame(a, "Lights/d.fits", "dark");
  std::vector<std::pair<std::string, std::string>> listed;
  for (const Finding& f : hygiene::findings(db())) listed.emplace_back(f.volume, f.relative_path);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"B-disk", "Lights/d.fits"},
                        {"B-disk", "a.fits"},
                        {"B-disk", "z.fits"},
                        {"B-disk", "É.fits"},
                        {"b-disk", "a.fits"},
                        {"b-disk", "z.fits"},
                        {"b-disk", "É.fits"},
                        {"uuid-unnamed", "a.fits"},
                        {"uuid-unnamed", "z.fits"},
                        {"uuid-unnamed", "É.fits"},
                    }));
}

TEST_F(Hygiene, SummaryOfNothingHasEveryKindAtZero) {
  const auto summary = hygiene::summarize({});
  // Seven kinds and the "bytes" entry. Kinds without findings are present with 0, so a caller may
  // use at() without checking first.
  EXPECT_EQ(summary.size(), 8u);
  for (const std::string_view kind : hygiene::KINDS) EXPECT_EQ(summary.at(std::string(kind)), 0) << kind;
  EXPECT_EQ(summary.at("bytes"), 0);
  EXPECT_TRUE(hygiene::findings(db()).empty());
}

TEST_F(Hygiene, FileNameIsTheLastPiece) {
  EXPECT_EQ(hygiene::file_name("Lights/M31/x.fits"), "x.fits");
  EXPECT_EQ(hygiene::file_name("x.fits"), "x.fits");
  EXPECT_EQ(hygiene::file_name(""), "");
}

TEST_F(Hygiene, ResolvingJoinsOnlyThroughTheVolumesRule) {
  // Only the folder Lights exists on the mount. Neither x.fits nor Other is created, and the cases
  // below rest on that.
  const fs::path mount = root() / "vol";
  fs::create_directories(mount / "Lights");
  const int64_t mounted = volume("Mounted", mount.string());
  const int64_t unmounted = volume("Unmounted");
  const auto finding = [](std::optional<int64_t> location, const std::string& path) {
    return Finding{.kind = "missing", .volume = "v", .relative_path = path, .location_id = location};
  };
  using hygiene::Resolved;
  const auto reason = [](std::string_view key) { return Resolved{.path = std::nullopt, .reason = std::string(key)}; };
  const auto at = [](const fs::path& p) { return Resolved{.path = p.string(), .reason = std::nullopt}; };
  struct Case {
    const char* name;
    Finding finding;
    Resolved expected;
  };
  // What must exist is the folder, not the file: Lights/x.fits resolves although there is no such
  // file, which is what a missing finding needs. Dot-dots are folded before the check, so
  // Other/../Lights works without a folder Other, while a path that climbs above the mount gets
  // the same reason as a folder that is gone.
  const std::vector<Case> cases = {
      {"no location", finding(std::nullopt, "Lights/x.fits"), reason(hygiene::REASON_NO_VOLUME)},
      {"location without mount", finding(unmounted, "Lights/x.fits"), reason(hygiene::REASON_NOT_MOUNTED)},
      {"location row gone", finding(9999, "Lights/x.fits"), reason(hygiene::REASON_NOT_MOUNTED)},
      {"missing file whose folder exists", finding(mounted, "Lights/x.fits"), at(mount / "Lights" / "x.fits")},
      {"parent folder gone", finding(mounted, "Gone/x.fits"), reason(hygiene::REASON_FOLDER_GONE)},
      {"the top of the volume", finding(mounted, ""), at(mount)},
      {"a path leaving its mount", finding(mounted, "../../etc/passwd"), reason(hygiene::REASON_FOLDER_GONE)},
      {"dot-dots staying inside", finding(mounted, "Other/../Lights/x.fits"), at(mount / "Lights" / "x.fits")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hygiene::resolve_path(db(), c.finding), c.expected);
  }
}

TEST_F(Hygiene, AFrameWhoseVolumeRowIsGoneIsOnVolumeQuestionMark) {
  db().exec("PRAGMA foreign_keys = OFF");
  frame(4242, "Lights/d.fits", "dark");
  const std::vector<Finding> rows = hygiene::findings(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].volume, "?");
  EXPECT_EQ(rows[0].location_id, 4242);
  EXPECT_EQ(hygiene::resolve_path(db(), rows[0]).reason, std::string(hygiene::REASON_NOT_MOUNTED));
}

}  // namespace
