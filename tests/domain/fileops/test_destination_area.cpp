// The approved destination area, target checks, held ways and the ways back, on real folders and
// links.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "platform/file_system.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::destination_area;
using corvane::destination::AreaChangedError;
using corvane::destination::TargetRefusedError;
namespace files = corvane::platform::files;

namespace {

class Areas : public test::ProfileTest {
 protected:
  void TearDown() override {
    files::clear_seam();
    test::ProfileTest::TearDown();
  }
  fs::path folder(const std::string& relative) {
    fs::create_directories(root() / relative);
    return root() / relative;
  }
  // The root's own text, to build expected sentences.
  std::string text(const fs::path& path) const { return path.string(); }
};

std::optional<std::string> code_of(const std::optional<Issue>& issue) {
  return issue ? std::optional<std::string>(issue->code()) : std::nullopt;
}

// The issue a refusal carried, or nothing when the call passed.
template <class Error, class Action>
std::optional<Issue> refusal(Action action) {
  try {
    action();
  } catch (const Error& e) {
    return e.issue();
  }
  return std::nullopt;
}

}  // namespace

TEST_F(Areas, AMissingFolderBelowAnExistingOneIsApprovedWithoutCreatingIt) {
  const fs::path existing = folder("archive");
  const Area area = approve(existing / "organised" / "2024");
  EXPECT_FALSE(area.issue);
  EXPECT_EQ(area.root, existing / "organised" / "2024");
  EXPECT_EQ(area.anchor, existing);
  EXPECT_EQ(area.missing_below_anchor(), (std::vector<std::string>{"organised", "2024"}));
  ASSERT_TRUE(area.anchor_identity);
  EXPECT_EQ(area.anchor_identity->file_id, files::status(existing, false).file_id);
  EXPECT_EQ(area.name_limit, 255);
  EXPECT_EQ(area.file_path_limit, 4095);
  EXPECT_EQ(area.folder_path_limit, 4095);
  EXPECT_FALSE(fs::exists(existing / "organised"));
  // An existing root is its own anchor.
  EXPECT_TRUE(approve(existing).missing_below_anchor().empty());
}

TEST_F(Areas, TheChosenFolderIsResolvedOnce) {
  const fs::path real = folder("disk/archive");
  fs::create_directory_symlink(real, root() / "shortcut");
  const Area area = approve(root() / "shortcut" / "." / "night" / ".." / "new");
  EXPECT_EQ(area.root, real / "new");
  EXPECT_EQ(area.anchor, real);
  // A relative choice is made absolute against the working folder.
  EXPECT_TRUE(approve("relative-choice").root.is_absolute());
}

TEST_F(Areas, UnusableRootsCarryTheirIssue) {
  test::write_file(root() / "notes.txt", "x");
  fs::create_symlink(root() / "nowhere", root() / "dangling");
  struct Case {
    fs::path chosen;
    std::string code;
    std::string text;
  };
  const Case cases[] = {
      {root() / "notes.txt", "root_not_a_folder", text(root() / "notes.txt") + " is not a folder"},
      {root() / "notes.txt" / "below", "root_not_a_folder", text(root() / "notes.txt") + " is not a folder"},
      {root() / "dangling", "root_not_a_folder", text(root() / "dangling") + " is not a folder"},
  };
  for (const Case& c : cases) {
    const Area area = approve(c.chosen);
    ASSERT_TRUE(area.issue) << c.chosen;
    EXPECT_EQ(area.issue->code(), c.code);
    EXPECT_EQ(area.issue->text(), c.text);
    EXPECT_FALSE(area.anchor_identity);
    EXPECT_EQ(area.name_limit, 255);
    EXPECT_FALSE(area.rules.case_insensitive);
    EXPECT_FALSE(area.rules.measured);
    EXPECT_THROW(area.confirm(), AreaChangedError);
    EXPECT_EQ(code_of(Targets(area).issue({"a.fits"})), c.code);
  }
  // A root that cannot be read at all (access refused on the way up) is unreachable.
  const fs::path locked = root() / "locked" / "archive";
  files::install_seam({[&](files::Call call, const fs::path& path) {
    return call == files::Call::status && path.string().starts_with(text(root() / "locked")) ? EACCES : 0;
  }});
  const Area area = approve(locked);
  ASSERT_TRUE(area.issue);
  EXPECT_EQ(area.issue->code(), "unreachable");
  EXPECT_EQ(area.issue->text(), "the destination folder " + text(locked) + " cannot be reached");
}

// The check writes where the plan will write first: the root, or the nearest folder above a root
// still to be made. A refusal there names that folder and the system's reason; a folder that can
// be written keeps nothing of the check.
TEST_F(Areas, AFolderThatCannotBeWrittenIsRefusedAtTheCheck) {
  const fs::path archive = folder("archive");
  struct Case {
    const char* what;
    fs::path chosen;
    int error;  // what creating a file in the archive folder answers; 0: it works
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"writable", archive, 0, std::nullopt},
      {"read-only permissions", archive, EACCES,
       "the folder " + text(archive) + " cannot be written: permission denied"},
      {"read-only file system", archive, EROFS,
       "the folder " + text(archive) + " cannot be written: read-only file system"},
      {"a root still to be made below it", archive / "tidy" / "2024", EACCES,
       "the folder " + text(archive) + " cannot be written: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::install_seam({[&](files::Call call, const fs::path& path) {
      return call == files::Call::create && path.parent_path() == archive ? c.error : 0;
    }});
    const Area area = approve(c.chosen);
    files::clear_seam();
    if (!c.text) {
      EXPECT_FALSE(area.issue);
    } else {
      ASSERT_TRUE(area.issue);
      EXPECT_EQ(area.issue->code(), "root_not_writable");
      EXPECT_EQ(area.issue->text(), *c.text);
      EXPECT_THROW(area.confirm(), AreaChangedError);
      EXPECT_EQ(code_of(Targets(area).issue({"a.fits"})), "root_not_writable");
    }
    EXPECT_TRUE(fs::is_empty(archive)) << "the scratch file stays behind";
  }
}

// A write check killed between creating its scratch file and removing it left that empty file
// behind: the next check in the folder removes it, and nothing else of the pattern's look.
TEST_F(Areas, AScratchFileLeftByACutWriteCheckGoesAtTheNextCheck) {
  struct Check {
    const char* what;
    std::function<void(const fs::path&)> run;
  };
  const Check checks[] = {
      {"the approval of a destination", [](const fs::path& folder) { EXPECT_FALSE(approve(folder).issue); }},
      {"the output's write check", [](const fs::path& folder) { EXPECT_FALSE(file_output::write_issue(folder)); }},
  };
  for (const Check& check : checks) {
    SCOPED_TRACE(check.what);
    const fs::path tidy = folder(std::string("tidy ") + check.what);
    const fs::path elsewhere = folder(std::string("elsewhere ") + check.what) / "empty";
    test::write_file(elsewhere, "");
    test::write_file(tidy / ".corvane-write-check-0123456789abcdef", "");
    const std::vector<std::string> kept = {".corvane-write-check-fedcba9876543210",   // not empty
                                           ".corvane-write-check-0123456789ABCDEF",   // not lower case
                                           ".corvane-write-check-0123456789abcde",    // too short
                                           ".corvane-write-check-0123456789abcdef0",  // too long
                                           ".corvane-write-check-aaaaaaaaaaaaaaaa",   // a folder
                                           ".corvane-write-check-bbbbbbbbbbbbbbbb",   // a link to an empty file
                                           "notes.txt"};
    test::write_file(tidy / kept[0], "x");
    for (const size_t i : {1u, 2u, 3u, 6u}) test::write_file(tidy / kept[i], "");
    fs::create_directory(tidy / kept[4]);
    fs::create_symlink(elsewhere, tidy / kept[5]);

    check.run(tidy);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tidy)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(fs::exists(elsewhere));
  }
}

TEST_F(Areas, TargetNamesAndLengths) {
  const Area area = approve(folder("out"));
  Targets targets(area);
  EXPECT_FALSE(targets.issue({"2024-03-01", "M 31 'Andromeda' #1 %_?", "light_001.fits"}));
  const std::optional<Issue> long_name = targets.issue({std::string(256, 'n')});
  ASSERT_TRUE(long_name);
  EXPECT_EQ(long_name->code(), "name_too_long");
  EXPECT_EQ(long_name->text(), "the name '" + std::string(45, 'n') + "\u2026' is 256 characters long; this volume allows 255");
  EXPECT_FALSE(targets.issue({std::string(255, 'n')}));
  EXPECT_EQ(code_of(targets.issue({"..", "x"})), "outside");
  EXPECT_EQ(code_of(targets.issue({"a", ""})), "empty_name");
  // A link or a file on the way refuses the target; a link below the target's folder is not judged.
  fs::create_directory_symlink(root(), root() / "out" / "linked");
  test::write_file(root() / "out" / "plain", "x");
  const std::optional<Issue> linked = targets.issue({"linked", "a.fits"});
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->text(), "the folder 'linked' on the way is a link or a junction");
  const std::optional<Issue> file = targets.issue({"plain", "a.fits"});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->text(), "'plain' on the way is a file, not a folder");
}

TEST_F(Areas, WindowsLimitsReserveRoomBesideTheTarget) {
  Area area = approve(folder("out"));
  area.rules.windows = true;
  area.file_path_limit = 259;
  area.folder_path_limit = 247;
  // A folder whose path is 230 units long, and a target name of 10.
  const int64_t root_units = static_cast<int64_t>(text(area.root).size());
  const std::string night(static_cast<size_t>(230 - root_units - 1), 'n');
  ASSERT_EQ(static_cast<int64_t>(text(area.root / night).size()), 230);
  Targets targets(area);
  const std::optional<Issue> copy = targets.issue({night, "light.fits"}, true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->code(), "path_too_long");
  EXPECT_EQ(copy->text(), "the path would be 261 characters long; this system allows 259");
  EXPECT_FALSE(targets.issue({night, "light.fits"}, false));

  // A folder still to be created is held to the folder limit; an existing one of that length is not.
  const std::string deep(static_cast<size_t>(248 - root_units - 1), 'd');
  const std::optional<Issue> missing = targets.issue({deep, "a"}, false);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code(), "path_too_long");
  EXPECT_EQ(missing->text(), "the folder path would be 248 characters long; this system allows 247");
  fs::create_directory(area.root / deep);
  EXPECT_FALSE(Targets(area).issue({deep, "a"}, false));
  // The cache is never refreshed: the first checker still judges the folder as one to create.
  EXPECT_TRUE(targets.issue({deep, "a"}, false));
}

TEST_F(Areas, EachFolderOnTheWaysIsReadOnce) {
  const Area area = approve(folder("out"));
  folder("out/night/M 31");
  std::map<std::string, int> reads;
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call == files::Call::status) ++reads[path.string()];
    return 0;
  }});
  Targets targets(area);
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(targets.issue({"night", "M 31", "light_" + std::to_string(i) + ".fits"}));
  }
  EXPECT_EQ(reads[text(area.root / "night")], 1);
  EXPECT_EQ(reads[text(area.root / "night" / "M 31")], 1);
}

TEST_F(Areas, Occupants) {
  const Area area = approve(folder("out"));
  test::write_file(area.root / "file.fits", "x");
  fs::create_directory(area.root / "folder");
  fs::create_directory_symlink(area.root / "folder", area.root / "junction");
  fs::create_symlink(area.root / "gone", area.root / "dangling");
  const Targets targets(area);
  EXPECT_FALSE(targets.occupant({"free.fits"}));
  EXPECT_FALSE(targets.occupant({"missing", "free.fits"}));
  const auto file = targets.occupant({"file.fits"});
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->issue());
  EXPECT_EQ(file->text(), "file");
  const std::pair<const char*, const char*> issues[] = {
      {"folder", "occupied"}, {"junction", "linked_target"}, {"dangling", "linked_target"}};
  for (const auto& [name, code] : issues) {
    const auto occupant = targets.occupant({name});
    ASSERT_TRUE(occupant && occupant->issue()) << name;
    EXPECT_EQ(occupant->issue()->code(), code) << name;
  }
  EXPECT_EQ(targets.occupant({"folder"})->text(), "a folder or another non-file already sits at the target");
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::status ? EIO : 0; }});
  EXPECT_EQ(targets.occupant({"file.fits"})->text(), "something that cannot be read already sits at the target");
}

// Below a folder that `issue` found missing nothing can sit, so the occupant is not read; a folder
// that could not be read is not missing, and the target below it is still read.
TEST_F(Areas, OccupantsBelowAFolderFoundMissingAreNotReadAgain) {
  const Area area = approve(folder("out"));
  folder("out/night");
  test::write_file(area.root / "night" / "light_1.fits", "x");
  std::map<std::string, int> reads;
  bool unreadable = false;
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call != files::Call::status) return 0;
    ++reads[path.string()];
    return unreadable && path.string().find("/locked") != std::string::npos ? EIO : 0;
  }});
  Targets targets(area);
  for (int i = 0; i < 20; ++i) {
    const std::vector<std::string> names{"new", "M 31", "light_" + std::to_string(i) + ".fits"};
    ASSERT_FALSE(targets.issue(names));
    EXPECT_FALSE(targets.occupant(names));
  }
  EXPECT_EQ(reads[text(area.root / "new")], 1);
  EXPECT_EQ(reads[text(area.root / "new" / "M 31" / "light_7.fits")], 0);
  // An existing folder: every target is read, and a file there is still found.
  ASSERT_FALSE(targets.issue({"night", "light_1.fits"}));
  EXPECT_EQ(targets.occupant({"night", "light_1.fits"})->text(), "file");
  EXPECT_EQ(reads[text(area.root / "night" / "light_1.fits")], 1);
  unreadable = true;
  ASSERT_FALSE(targets.issue({"locked", "light_1.fits"}));
  const auto below_unreadable = targets.occupant({"locked", "light_1.fits"});
  ASSERT_TRUE(below_unreadable);
  EXPECT_EQ(below_unreadable->text(), "something that cannot be read already sits at the target");
}

TEST_F(Areas, ConfirmChecksTheRecordAgainstTheDisk) {
  const fs::path anchor = folder("out");
  const Area area = approve(anchor / "organised" / "night");
  area.confirm();
  area.confirm(1);
  // Free space that cannot be read refuses nothing.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::free_space ? EIO : 0; }});
  area.confirm(uint64_t{1} << 62);
  files::clear_seam();
  const std::optional<Issue> full = refusal<AreaChangedError>([&] { area.confirm(uint64_t{1} << 62); });
  ASSERT_TRUE(full);
  EXPECT_EQ(full->code(), "no_space");

  // A missing folder of the root that became a file.
  test::write_file(anchor / "organised", "x");
  const std::optional<Issue> file = refusal<AreaChangedError>([&] { area.confirm(); });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->text(), "the destination folder " + text(area.root) +
                              " is no longer the one that was checked: a folder of it is now a link or a file");
  fs::remove(anchor / "organised");

  // The anchor swapped for another folder of the same name.
  fs::rename(anchor, root() / "old-out");
  fs::create_directory(anchor);
  const std::optional<Issue> swapped = refusal<AreaChangedError>([&] { area.confirm(); });
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->code(), "changed");
  EXPECT_EQ(swapped->text(), "the destination folder " + text(area.root) +
                                 " is no longer the one that was checked: it is a different folder now");
  EXPECT_EQ(swapped->value("path")->str(), text(area.root));

  // The anchor turned into a link.
  fs::remove(anchor);
  fs::create_directory_symlink(root() / "old-out", anchor);
  const std::optional<Issue> linked = refusal<AreaChangedError>([&] { area.confirm(); });
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->text(), "the destination folder " + text(area.root) +
                                " is no longer the one that was checked: it is now a link or not a folder");
  // A folder above the anchor that now leads elsewhere.
  const Area deeper = approve(folder("top/out"));
  fs::rename(root() / "top", root() / "top-moved");
  fs::create_directory_symlink(root() / "top-moved", root() / "top");
  const std::optional<Issue> above = refusal<AreaChangedError>([&] { deeper.confirm(); });
  ASSERT_TRUE(above);
  EXPECT_EQ(above->value("why")->str(), "a folder above it now leads somewhere else");
}

TEST_F(Areas, WritingWalksAndCreatesTheWay) {
  const fs::path anchor = folder("out");
  const Area area = approve(anchor / "organised");
  {
    const Scope scope = area.writing(area.root / "2024-03-01" / "M 31");
    EXPECT_EQ(scope.held(), 0u);  // nothing is held here; the walk only checks
  }
  EXPECT_TRUE(fs::is_directory(area.root / "2024-03-01" / "M 31"));
  (void)area.writing(area.root);
  (void)area.writing(area.root / "2024-03-01" / "M 31");

  const std::optional<Issue> outside = refusal<TargetRefusedError>([&] { (void)area.writing(anchor / "elsewhere"); });
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->text(), text(anchor / "elsewhere") + " is outside the destination folder");
  EXPECT_EQ(code_of(refusal<TargetRefusedError>([&] { (void)area.writing(area.root / ".." / "x"); })), "outside");

  fs::create_directory_symlink(root(), area.root / "x");
  const std::optional<Issue> linked = refusal<TargetRefusedError>([&] { (void)area.writing(area.root / "x" / "night"); });
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->text(), "the folder 'x' on the way is a link or a junction");
  EXPECT_FALSE(fs::exists(root() / "night"));
  test::write_file(area.root / "f", "x");
  const std::optional<Issue> file = refusal<TargetRefusedError>([&] { (void)area.writing(area.root / "f" / "night"); });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->text(), "'f' on the way is a file, not a folder");

  fs::rename(anchor, root() / "old-out");
  fs::create_directory(anchor);
  EXPECT_THROW((void)area.writing(area.root / "2024-03-01"), AreaChangedError);
}

TEST_F(Areas, TheRootsOwnFoldersMadeSinceApprovalStayPartOfTheArea) {
  const fs::path anchor = folder("out");
  const Area area = approve(anchor / "organised" / "night");
  (void)area.writing(area.root / "M 31");
  EXPECT_TRUE(fs::is_directory(area.root / "M 31"));
  // Once they exist, the way below them still leads through them, name by name.
  (void)area.writing(area.root / "M 31" / "L");
  EXPECT_TRUE(fs::is_directory(area.root / "M 31" / "L"));
  EXPECT_FALSE(fs::exists(anchor / "organised" / "M 31"));

  // The deeper one replaced by a link: the area changed, and nothing is made through the link.
  fs::rename(area.root, anchor / "moved-night");
  fs::create_directory_symlink(anchor / "moved-night", area.root);
  EXPECT_THROW((void)area.writing(area.root / "M 42"), AreaChangedError);
  EXPECT_FALSE(fs::exists(anchor / "moved-night" / "M 42"));
  // A file in its place.
  fs::remove(area.root);
  test::write_file(area.root, "x");
  EXPECT_THROW((void)area.writing(area.root / "M 42"), AreaChangedError);
  // The upper one gone: both are made again below the anchor.
  fs::remove(area.root);
  fs::remove_all(anchor / "organised");
  (void)area.writing(area.root / "M 42");
  EXPECT_TRUE(fs::is_directory(area.root / "M 42"));
}

TEST_F(Areas, TwoWritersCreatingOneFolderBothSucceed) {
  const Area area = approve(folder("out"));
  const fs::path night = area.root / "2024-03-01";
  std::barrier both(2);
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call == files::Call::make_folder && path == night) both.arrive_and_wait();
    return 0;
  }});
  std::atomic<int> passed{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 2; ++i) {
    writers.emplace_back([&] {
      try {
        (void)area.writing(night / "M 31");
        ++passed;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(passed, 2);
  EXPECT_TRUE(fs::is_directory(night / "M 31"));
}

TEST_F(Areas, CrossingFileSystems) {
  const Area area = approve(folder("out"));
  test::write_file(root() / "light.fits", "x");
  EXPECT_FALSE(area.crosses_file_system(root() / "light.fits"));
  EXPECT_TRUE(area.crosses_file_system(root() / "missing.fits"));
  Area without_ids = area;
  without_ids.anchor_identity.reset();
  EXPECT_TRUE(without_ids.crosses_file_system(root() / "light.fits"));
  EXPECT_EQ(area.key({"Night", "M 31"}), (std::vector<std::string>{"Night", "M 31"}));
  EXPECT_TRUE(area.free_bytes());
  EXPECT_TRUE(free_bytes(root() / "not" / "yet"));
}

// ----- Ways back -----

TEST_F(Areas, RecordedPlacesMustBeFullPaths) {
  const std::pair<fs::path, std::optional<std::string>> cases[] = {
      {"night/light.fits", "absolute"}, {"/", "empty_name"},        {"/a//b.fits", "empty_name"},
      {"/a/../b.fits", "outside"},      {"/a/./b.fits", "dot_name"}, {"/archive/night/light.fits", std::nullopt},
  };
  for (const auto& [target, code] : cases) EXPECT_EQ(code_of(return_issue(target)), code) << target;
  EXPECT_EQ(return_issue("night/light.fits")->text(), "the recorded original place night/light.fits is not a full path");
  EXPECT_EQ(code_of(refusal<TargetRefusedError>([] { (void)returning("relative/light.fits"); })), "absolute");
}

TEST_F(Areas, RoutesResolveEveryLink) {
  const fs::path real = folder("disk/night");
  fs::create_directory_symlink(root() / "disk", root() / "linked");
  EXPECT_EQ(route_of(root() / "linked" / "night"), text(real));
  EXPECT_EQ(route_of(real), text(real));
  EXPECT_FALSE(route_of(root() / "missing"));
  EXPECT_FALSE(route_of("relative"));
  fs::create_directory_symlink(root() / "loop", root() / "loop");
  EXPECT_FALSE(route_of(root() / "loop"));
}

TEST_F(Areas, ReturningFollowsOnlyTheRecordedRoute) {
  const fs::path real = folder("disk/night");
  fs::create_directory_symlink(root() / "disk", root() / "linked");
  const fs::path through_link = root() / "linked" / "night" / "light.fits";

  // A link that already lay on the way when the run found the file: the file goes to its real folder.
  const std::optional<std::string> route = route_of(through_link.parent_path());
  {
    const HeldPath held = returning(through_link, route);
    EXPECT_EQ(held.path, real / "light.fits");
  }
  const std::optional<Issue> unconfirmed = refusal<TargetRefusedError>([&] { (void)returning(through_link); });
  ASSERT_TRUE(unconfirmed);
  EXPECT_EQ(unconfirmed->code(), "route_unconfirmed");
  EXPECT_EQ(unconfirmed->value("path")->str(), text(through_link.parent_path()));

  // A plain folder without a route, and a missing one, which is created.
  EXPECT_EQ(returning(real / "light.fits").path, real / "light.fits");
  EXPECT_EQ(returning(real / "new" / "light.fits").path, real / "new" / "light.fits");
  EXPECT_TRUE(fs::is_directory(real / "new"));

  // A link added since the run recorded the route.
  const fs::path place = folder("archive/2024") / "light.fits";
  const std::optional<std::string> recorded = route_of(place.parent_path());
  fs::rename(root() / "archive" / "2024", root() / "archive" / "moved");
  fs::create_directory_symlink(root() / "disk", root() / "archive" / "2024");
  const std::optional<Issue> changed = refusal<TargetRefusedError>([&] { (void)returning(place, recorded); });
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->code(), "route_changed");
  EXPECT_EQ(changed->text(), "the way back to " + text(place.parent_path()) +
                                 " no longer leads where the run found the file");
}

// Without a test seam the way back takes its first look as the base's confirmation; with one it
// looks twice, as it always did. Both must answer alike for every kind of way.
TEST_F(Areas, ReturningAnswersAlikeWithOneLookOrTwo) {
  struct Case {
    const char* name;
    // Builds the case below `base` and returns the target and its recorded route.
    std::function<std::pair<fs::path, std::optional<std::string>>(const fs::path& base)> make;
  };
  const auto made = [](const fs::path& path) {
    fs::create_directories(path);
    return path;
  };
  const Case cases[] = {
      {"a plain folder", [&](const fs::path& base) { return std::pair{made(base / "night") / "a.fits", std::optional<std::string>{}}; }},
      {"a plain folder with its route",
       [&](const fs::path& base) {
         const fs::path night = made(base / "night");
         return std::pair{night / "a.fits", route_of(night)};
       }},
      {"missing folders below an existing one",
       [&](const fs::path& base) { return std::pair{made(base / "night") / "new" / "deeper" / "a.fits", std::optional<std::string>{}}; }},
      {"a link with its route",
       [&](const fs::path& base) {
         made(base / "disk" / "night");
         fs::create_directory_symlink(base / "disk", base / "linked");
         return std::pair{base / "linked" / "night" / "a.fits", route_of(base / "linked" / "night")};
       }},
      {"a link without a route",
       [&](const fs::path& base) {
         made(base / "disk" / "night");
         fs::create_directory_symlink(base / "disk", base / "linked");
         return std::pair{base / "linked" / "night" / "a.fits", std::optional<std::string>{}};
       }},
      {"the folder itself a link",
       [&](const fs::path& base) {
         made(base / "disk");
         fs::create_directory_symlink(base / "disk", base / "night");
         return std::pair{base / "night" / "a.fits", std::optional<std::string>{}};
       }},
      {"a file where the folder was",
       [&](const fs::path& base) {
         made(base);
         test::write_file(base / "night", "x");
         return std::pair{base / "night" / "a.fits", std::optional<std::string>{}};
       }},
      {"a dangling link where the folder was",
       [&](const fs::path& base) {
         made(base);
         fs::create_directory_symlink(base / "gone", base / "night");
         return std::pair{base / "night" / "a.fits", std::optional<std::string>{}};
       }},
      {"the recorded folder swapped for a link",
       [&](const fs::path& base) {
         const fs::path night = made(base / "night");
         const std::optional<std::string> route = route_of(night);
         fs::rename(night, base / "moved");
         made(base / "disk");
         fs::create_directory_symlink(base / "disk", night);
         return std::pair{night / "a.fits", route};
       }},
      {"a route recorded elsewhere",
       [&](const fs::path& base) {
         made(base / "other");
         return std::pair{made(base / "night") / "a.fits", route_of(base / "other")};
       }},
  };
  // The answer with the case's folder written as "@", and the folders below it afterwards.
  const auto answer = [&](const Case& c, const fs::path& base) {
    const auto [target, route] = c.make(base);
    std::string out;
    try {
      out = "path " + returning(target, route).path.string();
    } catch (const TargetRefusedError& e) {
      out = "refused " + e.issue().code();
    }
    std::vector<std::string> below;
    for (const auto& entry : fs::recursive_directory_iterator(base)) below.push_back(entry.path().string());
    std::sort(below.begin(), below.end());
    for (const std::string& path : below) out += " | " + path;
    std::string shown;
    const std::string from = base.string();
    for (size_t at = 0; at < out.size();) {
      if (out.compare(at, from.size(), from) == 0) {
        shown += "@";
        at += from.size();
      } else {
        shown += out[at++];
      }
    }
    return shown;
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path once = root() / ("once" + std::to_string(index));
    const fs::path twice = root() / ("twice" + std::to_string(index));
    ++index;
    files::clear_seam();
    const std::string plain = answer(c, once);
    files::install_seam({[](files::Call, const fs::path&) { return 0; }});
    EXPECT_EQ(answer(c, twice), plain) << c.name;
    files::clear_seam();
  }
  files::clear_seam();
  EXPECT_EQ(answer(cases[0], root() / "shown"), "path @/night/a.fits | @/night");
}

TEST_F(Areas, ASourceIsTakenFromTheFolderThePlanFoundItIn) {
  const fs::path night = folder("capture/night");
  test::write_file(night / "light.fits", "x");
  const std::optional<std::string> route = route_of(night);
  EXPECT_EQ(holding_source(night / "light.fits", route).path, night / "light.fits");
  EXPECT_EQ(holding_source(night / "light.fits", std::nullopt).path, night / "light.fits");
  // A folder that vanished: the source unchanged, nothing held.
  const HeldPath vanished = holding_source(root() / "gone" / "light.fits", route);
  EXPECT_EQ(vanished.path, root() / "gone" / "light.fits");
  EXPECT_EQ(vanished.scope.held(), 0u);
  // The folder swapped for a link to another folder holding a file of the same name.
  fs::rename(night, root() / "capture" / "old");
  const fs::path other = folder("elsewhere");
  test::write_file(other / "light.fits", "someone else's");
  fs::create_directory_symlink(other, night);
  const std::optional<Issue> refused =
      refusal<TargetRefusedError>([&] { (void)holding_source(night / "light.fits", route); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "source_route_changed");
  EXPECT_EQ(refused->text(), "the folder " + text(night) + " no longer leads where the plan found the file");
  // Without a recorded route the real folder is used.
  EXPECT_EQ(holding_source(night / "light.fits", std::nullopt).path, other / "light.fits");
}

TEST_F(Areas, TakingBackHoldsTheFileTheRunLeft) {
  const fs::path run_root = folder("organised");
  const fs::path left = run_root / "night" / "light.fits";
  test::write_file(left, "the bytes the run moved");
  const files::Status status = files::status(left, false);
  const file_transfer::Identity identity{status.file_id, status.size};
  const file_transfer::Reference reference{sha256_hex("the bytes the run moved"), std::nullopt};
  {
    HeldFile held = taking_from(left, run_root, identity, reference);
    EXPECT_EQ(held.file.identity(), identity);
    EXPECT_EQ(held.file.path(), left);
  }
  // The same file id and size, other bytes.
  {
    std::FILE* out = std::fopen(left.c_str(), "r+b");
    ASSERT_TRUE(out);
    std::fputs("THE", out);
    std::fclose(out);
  }
  ASSERT_EQ(files::status(left, false).file_id, identity.file_id);
  const std::optional<Issue> replaced =
      refusal<TargetRefusedError>([&] { (void)taking_from(left, run_root, identity, reference); });
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->code(), "source_replaced");
  EXPECT_EQ(replaced->value("path")->str(), text(left));
  // Another file under the name.
  fs::remove(left);
  test::write_file(left, "another file");
  EXPECT_EQ(code_of(refusal<TargetRefusedError>([&] { (void)taking_from(left, run_root, identity); })),
            "source_replaced");
  // A folder on the way turned into a link; a missing folder; a root that changed.
  fs::rename(run_root / "night", run_root / "old");
  fs::create_directory_symlink(run_root / "old", run_root / "night");
  EXPECT_EQ(code_of(refusal<TargetRefusedError>([&] { (void)taking_from(left, run_root); })), "linked");
  EXPECT_THROW((void)taking_from(run_root / "gone" / "light.fits", run_root), FileNotFoundError);
  fs::rename(run_root, root() / "organised-old");
  fs::create_directory_symlink(root() / "organised-old", run_root);
  EXPECT_EQ(code_of(refusal<TargetRefusedError>([&] { (void)taking_from(left, run_root); })), "changed");
  // A file outside the recorded root gets only the form check.
  test::write_file(root() / "loose.fits", "x");
  EXPECT_EQ(taking_from(root() / "loose.fits", root() / "elsewhere").file.path(), root() / "loose.fits");
}

// ----- Helpers -----

TEST(AreaHelpers, NamesBelowAFolder) {
  EXPECT_EQ(names_below("/a/b/c", "/a", false), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(names_below("/a/b/", "/a/b", false), std::vector<std::string>{});
  EXPECT_EQ(names_below("/a/./b/../c", "/a", false), std::vector<std::string>{"c"});
  EXPECT_FALSE(names_below("/ab/c", "/a", false));
  EXPECT_FALSE(names_below("/a", "/a/b", false));
  EXPECT_FALSE(names_below("/A/b", "/a", false));
  EXPECT_EQ(names_below("/A/b", "/a", true), std::vector<std::string>{"b"});
}

TEST(AreaHelpers, GuardNames) {
  EXPECT_EQ(guard_name(0xabcdef), ".~abcdef");
  EXPECT_EQ(guard_name(0x000001), ".~000001");
  EXPECT_EQ(guard_name(0xff123456), ".~123456");
  EXPECT_EQ(static_cast<int64_t>(guard_name(0).size()), GUARD_NAME_LENGTH);
}

TEST(AreaHelpers, FinalPathsLoseTheirLongPathPrefix) {
  using platform::files::without_long_path_prefix;
  EXPECT_EQ(without_long_path_prefix(L"\\\\?\\C:\\astro\\M 31"), L"C:\\astro\\M 31");
  EXPECT_EQ(without_long_path_prefix(L"\\\\?\\UNC\\nas\\archive\\x"), L"\\\\nas\\archive\\x");
  EXPECT_EQ(without_long_path_prefix(L"C:\\astro"), L"C:\\astro");
  EXPECT_EQ(without_long_path_prefix(L"\\\\nas\\archive"), L"\\\\nas\\archive");
  EXPECT_EQ(without_long_path_prefix(L"\\\\?\\"), L"");
}

TEST_F(Areas, ResolvingAWholePathGivesWhatResolvingNameByNameGives) {
  const fs::path real = folder("disk/inner");
  folder("disk/other");
  fs::create_directory_symlink(real, root() / "link");
  fs::create_directory_symlink("../disk/other", root() / "disk" / "inner" / "up");
  fs::create_directory_symlink(root() / "nowhere", root() / "dangling");
  std::ofstream(real / "file.fits") << "x";
  fs::create_symlink("file.fits", real / "file-link.fits");
  const std::vector<fs::path> cases = {
      root(),
      real,
      root() / "link",
      root() / "link" / "file.fits",
      root() / "link" / "file-link.fits",
      root() / "link" / "up",
      root() / "link" / "up" / "x" / "y",
      root() / "link" / "file.fits" / "below",
      root() / "link" / "missing" / "more",
      root() / "dangling" / "a",
      root() / "link" / "",
      root() / "link" / "file.fits" / "",
      root() / "link" / "up" / ".." / "file.fits",
      root() / "link" / "." / "file.fits",
      root() / "missing" / ".." / "link",
      fs::path("/"),
  };
  for (const fs::path& path : cases) {
    EXPECT_EQ(_resolved(path), _resolved_by_names(path)) << path;
  }
}

TEST_F(Areas, ResolvedPathsKeepTheirMissingRest) {
  const fs::path real = folder("disk");
  fs::create_directory_symlink(real, root() / "link");
  EXPECT_EQ(_resolved(root() / "link" / "a" / "b"), real / "a" / "b");
  EXPECT_EQ(_resolved(root() / "link" / "a" / ".." / "b" / "."), real / "b");
  EXPECT_EQ(_resolved(root() / "link" / ".."), root());
  EXPECT_EQ(_nearest_existing(real / "a" / "b"), real);
  EXPECT_EQ(_nearest_existing(real), real);
  EXPECT_EQ(_nearest_existing(root() / "link"), root() / "link");
}

// A checker works out what the targets of one folder share once, with the first of them; every
// later target must be judged as a checker seeing it first would judge it: names, lengths near
// each limit, both kinds of write, folders there, missing, refused or unreadable, and occupants.
TEST_F(Areas, TargetsOfOneFolderAreJudgedAsIfEachCameFirst) {
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows);
    const fs::path base = folder(windows ? "win" : "posix");
    Area area = approve(base / "out" / "tree");
    area.rules.windows = windows;
    const int64_t root_units = static_cast<int64_t>(text(area.root).size());
    area.name_limit = 24;
    area.file_path_limit = root_units + 50;
    area.folder_path_limit = root_units + 40;
    fs::create_directories(area.root / "night" / "deep");
    test::write_file(area.root / "night" / "present.fits", "x");
    test::write_file(area.root / "plain", "x");
    fs::create_directory_symlink(area.root / "night", area.root / "linked");
    fs::create_directories(area.root / "locked");

    std::vector<std::vector<std::string>> cases;
    for (const std::string& name : {std::string("a.fits"), std::string("present.fits"), std::string(24, 'n'),
                                    std::string(25, 'n'), std::string("\xc3\xa9t\xc3\xa9.fits"), std::string(""),
                                    std::string(".."), std::string("x\xff.fits")}) {
      cases.push_back({name});
      cases.push_back({"night", name});
      cases.push_back({"night", "deep", name});
      cases.push_back({"new", "M 31", name});
      cases.push_back({"new", std::string(22, 'f'), name});
      cases.push_back({"new", std::string(25, 'f'), name});
      cases.push_back({"linked", name});
      cases.push_back({"plain", name});
      cases.push_back({"locked", name});
      cases.push_back({"night", "deep", std::string(20, 'w'), name});
    }
    // Lists that one joined text could confuse.
    cases.push_back({"a/b", "c"});
    cases.push_back({"a", "b", "c"});
    cases.push_back({"a", "b/c"});
    cases.push_back({"ab", "c"});
    cases.push_back({"a", "bc"});
    cases.push_back({});
    for (size_t length = 1; length <= 25; ++length) {
      cases.push_back({"night", "deep", std::string(length, 'l')});
      cases.push_back({"night", "deep", std::string(20, 'w'), std::string(length, 'l')});
      cases.push_back({"new", std::string(length, 'f'), "M 31", std::string(length, 'l')});
    }

    const auto judged = [&](Targets& targets, const std::vector<std::string>& names, bool copies) {
      const std::optional<Issue> issue = targets.issue(names, copies);
      std::string out = issue ? issue->code() + ": " + issue->text() : "-";
      if (!issue && !names.empty()) {
        const std::optional<Reason> occupant = targets.occupant(names);
        out += occupant ? " occupied by " + occupant->text() : " free";
      }
      return out;
    };
    files::install_seam({[&](files::Call call, const fs::path& path) {
      return call == files::Call::status && path.string().find("/locked") != std::string::npos ? EIO : 0;
    }});
    Targets warm(area);
    for (int round = 0; round < 2; ++round) {
      for (size_t at = 0; at < cases.size(); ++at) {
        const std::vector<std::string>& names = cases[round == 0 ? at : cases.size() - 1 - at];
        for (const bool copies : {true, false}) {
          Targets fresh(area);
          EXPECT_EQ(judged(warm, names, copies), judged(fresh, names, copies))
              << testing::PrintToString(names) << " copies " << copies;
        }
      }
    }
    files::clear_seam();
  }
}
