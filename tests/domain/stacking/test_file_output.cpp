// Copy-out checks: target judgements against a real destination (and injected case-insensitive
// rules), calibration folders, number segments, output names, sources that are never opened,
// and destinations inside scanned folders.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/stacking/stacking_fixture.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"

namespace corvane::test {
namespace {

using namespace file_output;

class FileOutput : public StackingTest {};

// In these rows a flat's night comes from the set and its filter from the frame. Fields left unset
// turn into the "unknown" words, the colon in "Cam:B" becomes an underscore, and the kind "master"
// serves as its own folder name.
TEST(FileOutputNames, CalibrationFoldersFollowTheSetAndTheFrame) {
  const struct {
    db::Frame frame;
    selected_sets::SelectedSet set;
    const char* folder;
  } cases[] = {
      {{.exposure_seconds = 300, .gain = 100, .set_temp_c = -10, .instrument = "CamA"},
       {.kind = "dark"},
       "Calibration/Darks/CamA/300 s - gain 100 - -10 C"},
      {{.filter = "Ha", .instrument = "CamA"}, {.kind = "flat", .night = "2024-03-01"}, "Calibration/Flats/2024-03-01/Ha"},
      {{}, {.kind = "flat"}, "Calibration/Flats/Unknown night/Unknown filter"},
      {{.exposure_seconds = 0.001}, {.kind = "bias"},
       "Calibration/Bias/Unknown camera/0.001 s - unknown gain - unknown temperature"},
      {{.exposure_seconds = 2.5, .instrument = "Cam:B"},
       {.kind = "dark_flat", .night = "2024-03-02"},
       "Calibration/Dark flats/Cam_B/2024-03-02/2.5 s"},
      {{.instrument = "CamA"}, {.kind = "master"}, "Calibration/master/CamA/unknown exposure - unknown gain - unknown temperature"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calibration_hierarchy(c.frame, c.set).generic_string(), c.folder);
  }
}

// General format keeps six significant digits and drops trailing zeros: 300.0 gives "300", while
// 1500000 has exponent 6 and so switches to "1.5e+06". Without a value the fallback text stands
// alone; the prefix "gain " is not put before it.
TEST(FileOutputNames, NumberSegmentsUseTheGeneralFormat) {
  EXPECT_EQ(number_segment(300.0, "x", "", " s"), "300 s");
  EXPECT_EQ(number_segment(0.001, "x"), "0.001");
  EXPECT_EQ(number_segment(1500000.0, "x"), "1.5e+06");
  EXPECT_EQ(number_segment(-10.0, "x", "", " C"), "-10 C");
  EXPECT_EQ(number_segment(std::nullopt, "unknown gain", "gain "), "unknown gain");
}

// The name is taken from the catalogue, then from the source path, then from the frame id;
// whichever is used has to be a single path component.
TEST(FileOutputNames, OutputNamesAreOneSafeName) {
  EXPECT_EQ(output_name({.id = 4, .file_name = "a.fits"}, fs::path("/x/b.fits")), "a.fits");
  EXPECT_EQ(output_name({.id = 4, .file_name = ""}, fs::path("/x/b.fits")), "b.fits");
  EXPECT_EQ(output_name({.id = 4}, std::nullopt), "frame-4.fits");
  // The root path has no file name part, so this source gives no name and the id takes over.
  EXPECT_EQ(output_name({.id = 4}, fs::path("/")), "frame-4.fits");
  EXPECT_EQ(output_name({.id = 4, .file_name = "a:b?.fits"}, std::nullopt), "a_b_.fits");
  // A name of blanks counts as no name.
  EXPECT_EQ(output_name({.id = 4, .file_name = "   "}, std::nullopt), "frame-4.fits");
}

TEST(FileOutputNames, SourcesOnlyByTheVolumesJoinRule) {
  EXPECT_EQ(absolute_source("n/a.fits", std::string("/mnt/d")), fs::path("/mnt/d/n/a.fits"));
  EXPECT_EQ(absolute_source("n/a.fits", std::nullopt), std::nullopt);
  // Joined to an empty mount, "n/a.fits" would stay relative and be looked up in the working
  // directory.
  EXPECT_EQ(absolute_source("n/a.fits", std::string()), std::nullopt);
  EXPECT_EQ(absolute_source("../../etc/passwd", std::string("/mnt/d")), std::nullopt);
  // Joining an absolute path with operator/ would replace the mount altogether, so it is refused
  // like the path that climbs out with "..".
  EXPECT_EQ(absolute_source("/etc/passwd", std::string("/mnt/d")), std::nullopt);
}

TEST_F(FileOutput, TargetsAreJudgedFromTheDestination) {
  const fs::path out = root() / "out";
  fs::create_directories(out / "a/folder");
  write_file(out / "a/file.fits", "x");
  fs::create_symlink(out / "a/file.fits", out / "a/link.fits");
  destination_area::Targets targets(destination_area::approve(out));
  std::set<std::string> claimed;
  const struct {
    const char* relative;
    const char* status;
    bool file_there;
    const char* code;  // of the issue; "" for a plain reason or none
  } cases[] = {
      {"a/new.fits", "ready", false, ""},
      {"a/file.fits", "ready", true, ""},
      {"a/new.fits", "target_conflict", false, ""},
      {"a/folder", "target_conflict", false, "occupied"},
      {"a/link.fits", "target_conflict", false, "linked_target"},
      {"/abs.fits", "target_invalid", false, "absolute"},
      {"a/../b.fits", "target_invalid", false, "outside"},
      {"a/file.fits/x.fits", "target_invalid", false, "not_a_folder"},
  };
  // The rows share `claimed`, so their order counts: the third row conflicts only because the
  // first already took a/new.fits, though no such file was written. An existing regular file stays
  // "ready" with file_there set, while a folder or a link at the name is a conflict.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const TargetCheck check = check_target(targets, claimed, c.relative, true);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.file_there, c.file_there);
    // A reason may be missing or may be plain text without an issue; both count as an empty code
    // here.
    const std::string code = check.reason && check.reason->issue() ? check.reason->issue()->code() : "";
    EXPECT_EQ(code, c.code) << (check.reason ? check.reason->text() : "");
  }
  // The loop has already asked for both names. The fifth argument replaces the default clash text,
  // so "mine" comes back here.
  EXPECT_EQ(check_target(targets, claimed, "a/new.fits", true, "mine").reason->text(), "mine");
  EXPECT_EQ(check_target(targets, claimed, "a/folder", true).reason->text(), std::string(CLASH));
}

TEST_F(FileOutput, CaseInsensitiveRulesMakeCaseVariantsClash) {
  const fs::path out = root() / "out";
  fs::create_directories(out);
  for (const bool insensitive : {false, true}) {
    SCOPED_TRACE(insensitive);
    destination_area::Area area = destination_area::approve(out);
    // The rule found for the real folder is overridden, so both cases run on whatever file system
    // holds the test.
    area.rules.case_insensitive = insensitive;
    destination_area::Targets targets(area);
    // Each pass needs an empty set; with the first pass's claims kept, n/A.fits would conflict at
    // once. No file is written, so the clash comes from the claims alone.
    std::set<std::string> claimed;
    EXPECT_EQ(check_target(targets, claimed, "n/A.fits", true).status, "ready");
    EXPECT_EQ(check_target(targets, claimed, "n/a.fits", true).status, insensitive ? "target_conflict" : "ready");
  }
}

TEST_F(FileOutput, ContentIsCompared) {
  write_file(root() / "a", "same");
  write_file(root() / "b", "same");
  // "sane" is as long as "same", so only reading the bytes tells them apart; "longer" already
  // differs in size.
  write_file(root() / "c", "sane");
  write_file(root() / "d", "longer");
  EXPECT_TRUE(same_file_content(root() / "a", root() / "b"));
  EXPECT_FALSE(same_file_content(root() / "a", root() / "c"));
  EXPECT_FALSE(same_file_content(root() / "a", root() / "d"));
  EXPECT_FALSE(same_file_content(root() / "a", root() / "missing"));
  EXPECT_EQ(copy_verified(root() / "a", root() / "e"), platform::file_hash(root() / "a"));
  // The copy made one line above now occupies the target, and copy_verified does not overwrite.
  EXPECT_THROW(copy_verified(root() / "a", root() / "e"), FileExistsError);
  // Free space is answered also for a folder that has not been created yet.
  EXPECT_TRUE(free_bytes(root() / "not/yet").has_value());
}

TEST_F(FileOutput, DestinationsInsideScannedFoldersAreRefused) {
  db::ScanRoot scanned{.storage_location_id = 1, .relative_path = "captures"};
  db::insert(db(), scanned);
  // An absolute folder is taken as it stands, while "captures" above is joined to the mount and
  // means raw()/captures.
  db::ScanRoot elsewhere{.storage_location_id = 1, .relative_path = (root() / "elsewhere").string()};
  db::insert(db(), elsewhere);
  const std::string inside(INSIDE_SCANNED);
  EXPECT_EQ(destination_issue(db(), raw() / "captures"), inside);
  EXPECT_EQ(destination_issue(db(), raw() / "captures/out/x"), inside);
  EXPECT_EQ(destination_issue(db(), root() / "elsewhere/out"), inside);
  // Whole path components are compared: "captures2" begins with the same letters but is a sibling.
  // The parent of a scanned folder, checked next, is not inside it either.
  EXPECT_EQ(destination_issue(db(), raw() / "captures2"), std::nullopt);
  EXPECT_EQ(destination_issue(db(), raw()), std::nullopt);
  // Without a known mount a relative folder is compared as written, and opens nothing.
  db().exec("UPDATE storage_location SET last_known_mount = NULL");
  int calls = 0;
  platform::files::install_seam({[&](platform::files::Call, const fs::path&) { ++calls; return 0; }});
  EXPECT_EQ(destination_issue(db(), raw() / "captures"), std::nullopt);
  // Cleared before the count is checked, so the seam and its reference to `calls` do not outlive
  // this test.
  platform::files::clear_seam();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// Sources read folder by folder answer as each full path read alone does, whatever the shape of
// the path: doubled or trailing separators, dots, links on the way, files posing as folders.
TEST_F(FileOutput, SourcesReadTogetherAnswerAsEachAlone) {
  // The three files have 4, 2 and 1 bytes, so an answer given to the wrong path shows up in its
  // size.
  write_file(raw() / "n/a.fits", "aaaa");
  write_file(raw() / "n/b.fits", "bb");
  write_file(raw() / "m/c.fits", "c");
  fs::create_directory_symlink(raw() / "n", raw() / "linked");
  fs::create_symlink(raw() / "n/a.fits", raw() / "m/to_a.fits");
  const std::string r = raw().string();
  std::vector<std::optional<fs::path>> paths{
      fs::path(r + "/n/a.fits"),   fs::path(r + "/n/b.fits"),      fs::path(r + "/n/missing.fits"),
      fs::path(r + "/n//a.fits"),  fs::path(r + "/n/./b.fits"),    fs::path(r + "/n/a.fits/"),
      fs::path(r + "/n/.."),       fs::path(r + "/n/."),           fs::path(r + "/linked/a.fits"),
      fs::path(r + "/m/to_a.fits"), fs::path(r + "/m/c.fits"),     fs::path(r + "/n/a.fits/x.fits"),
      fs::path(r + "/gone/a.fits"), fs::path(r + "/m"),            std::nullopt,
      fs::path("/"),               fs::path(r + "/n/../m/c.fits"), fs::path(r + "//n/b.fits"),
  };
  const std::vector<std::optional<platform::files::Status>> together = regular_sources(paths);
  ASSERT_EQ(together.size(), paths.size());
  for (size_t at = 0; at < paths.size(); ++at) {
    const std::optional<platform::files::Status> alone = regular_source(paths[at]);
    EXPECT_EQ(together[at].has_value(), alone.has_value()) << (paths[at] ? paths[at]->string() : "none");
    if (together[at] && alone) {
      EXPECT_EQ(together[at]->size, alone->size) << paths[at]->string();
      // Equal ids show that both ways reached the same file, also where the path runs through a
      // link.
      EXPECT_EQ(together[at]->file_id, alone->file_id) << paths[at]->string();
    }
  }
  // Spot checks of what the table must hold.
  EXPECT_TRUE(together[0] && together[3] && together[4] && together[8] && together[9] && together[16]);
  EXPECT_FALSE(together[2] || together[5] || together[6] || together[11] || together[12] || together[13]);
}

}  // namespace
}  // namespace corvane::test
