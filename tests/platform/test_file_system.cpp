/*
 * Drives the platform's file primitives against real files under root() and checks the outcome
 * through the standard library, POSIX calls or a second primitive. Failures that a healthy disk
 * does not produce come from a seam: a callback that gets the kind of call and its path, and
 * returns an error number or 0 to let the call go on. A second hook reports named points inside an
 * operation. Both are state outside the test object, so the fixture clears them after each test.
 * Expected failures are mostly compared as plain error numbers through error_of.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_system.hpp"
#include "platform/fs.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace fs = std::filesystem;
namespace files = corvane::platform::files;

namespace {

class FileSystemInterface : public test::ProfileTest {
 protected:
  void TearDown() override {
    // Seam and hook go first, before any other teardown work. Several tests install lambdas that
    // capture locals of the test body by reference, and those locals are gone once the body has
    // returned.
    files::clear_seam();
    files::install_point_hook(nullptr);
    test::ProfileTest::TearDown();
  }
  // A seam answering `err` to every call of one kind.
  static void fail(files::Call which, int err) {
    files::install_seam({[which, err](files::Call call, const fs::path&) { return call == which ? err : 0; }});
  }
};

// Gives the error number of the OSError that the action throws, or 0 when it throws nothing. Other
// exception types pass through and fail the test.
int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const OSError& e) {
    return e.error_number();
  }
  return 0;
}

}  // namespace

TEST(RenameInfo, BufferHoldsFlagsLengthNameAndTerminator) {
  // Five UTF-16 units, so 10 bytes. The last one, U+00E9, has index 4 and therefore starts at
  // offset + 8, low byte first.
  const std::u16string name = u"C:\\a\u00e9";
  // The name follows a flags field padded to pointer size, a root folder handle and a four-byte
  // length: 8 + 8 + 4 = 20, or 4 + 4 + 4 = 12. Taking the pointer size as an argument lets one
  // host check both layouts.
  for (const size_t pointer : {size_t{8}, size_t{4}}) {
    const std::vector<unsigned char> buffer = files::rename_info_buffer(name, pointer);
    const size_t offset = files::rename_info_name_offset(pointer);
    EXPECT_EQ(offset, pointer == 8 ? 20u : 12u);
    ASSERT_EQ(buffer.size(), offset + name.size() * 2 + 2);
    for (size_t i = 0; i < 2 * pointer; ++i) EXPECT_EQ(buffer[i], 0) << "flags and root folder are zero";
    EXPECT_EQ(buffer[2 * pointer], name.size() * 2);  // the name's bytes, without the terminator
    EXPECT_EQ(buffer[2 * pointer + 1], 0);
    EXPECT_EQ(buffer[offset], 'C');
    EXPECT_EQ(buffer[offset + 1], 0);
    EXPECT_EQ(buffer[offset + 8], 0xE9);
    EXPECT_EQ(buffer[offset + 9], 0x00);
    EXPECT_EQ(buffer[buffer.size() - 2], 0);
    EXPECT_EQ(buffer[buffer.size() - 1], 0);
  }
}

TEST(CrossesFileSystem, ByErrorNumberOrWindowsCode) {
  EXPECT_TRUE(files::crosses_file_system(make_os_error(EXDEV, "/a")));
  EXPECT_TRUE(files::crosses_file_system(make_windows_error(17, "The system cannot move the file to a different disk drive")));
  // EEXIST is 17 on Linux, the same number as the Windows code above. The two number spaces must
  // stay apart, or an existing destination would look like a move between disks.
  EXPECT_FALSE(files::crosses_file_system(make_os_error(EEXIST, "/a")));
  EXPECT_FALSE(files::crosses_file_system(std::make_exception_ptr(ValueError("x"))));
}

TEST_F(FileSystemInterface, StatusThroughAHandleMatchesTheStatusByName) {
  test::write_file(root() / "a.fits", "12345");
  const files::Handle held = files::hold(root() / "a.fits", true);
  const files::Status own = held.status();
  const files::Status named = files::status(root() / "a.fits", true);
  EXPECT_EQ(own, named);
  EXPECT_TRUE(own.is_regular());
  EXPECT_NE(own.file_id, 0u);
  EXPECT_EQ(own.size, 5u);
  EXPECT_EQ(own.links, 1u);
  struct stat st{};
  ASSERT_EQ(::stat((root() / "a.fits").c_str(), &st), 0);
  EXPECT_EQ(own.modified_ns, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
  char buffer[8];
  // From offset 2 of five bytes only three are left, so a short count is a normal answer. At
  // offset 5, the end of the file, the count is 0 and not an error.
  EXPECT_EQ(held.read_at(buffer, sizeof buffer, 2), 3u);
  EXPECT_EQ(std::string(buffer, 3), "345");
  EXPECT_EQ(held.read_at(buffer, sizeof buffer, 5), 0u);
}

TEST_F(FileSystemInterface, HoldNeverFollowsALinkAndNeverWaitsOnAFifo) {
  test::write_file(root() / "real", "x");
  fs::create_symlink(root() / "real", root() / "link");
  EXPECT_EQ(error_of([&] { files::hold(root() / "link", true); }), ELOOP);
  // The second argument chooses whether a link is followed: false describes the link itself, true
  // its target.
  EXPECT_TRUE(files::status(root() / "link", false).is_link());
  EXPECT_TRUE(files::status(root() / "link", true).is_regular());
  ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
  // No writer has the fifo open, so a plain blocking open for reading would hang here.
  const files::Handle fifo = files::hold(root() / "fifo", true);  // returns at once
  EXPECT_EQ(fifo.status().type, files::Type::other);
  EXPECT_FALSE(files::status_if_exists(root() / "missing", false));
  // The parent is a regular file, so the system reports ENOTDIR and not ENOENT. Both count as a
  // missing name.
  EXPECT_FALSE(files::status_if_exists(root() / "real" / "below", false));
}

TEST_F(FileSystemInterface, NoReplaceRenameAndItsLinkFallback) {
  struct Case {
    const char* name;
    bool native;  // false: the native rename answers EINVAL, as on a file system without the flag
  };
  for (const Case c : {Case{"native", true}, Case{"link fallback", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases use the same folder, so the second has to start from a fresh one.
    fs::remove_all(root() / "t");
    test::write_file(root() / "t" / "a", "A");
    test::write_file(root() / "t" / "b", "B");
    int links = 0;
    files::install_seam({[&](files::Call call, const fs::path&) {
      if (call == files::Call::link) ++links;
      return call == files::Call::rename && !c.native ? EINVAL : 0;
    }});
    EXPECT_EQ(error_of([&] { files::_no_replace(root() / "t" / "a", root() / "t" / "b"); }), EEXIST);
    EXPECT_EQ(test::read_file(root() / "t" / "a"), "A");
    EXPECT_EQ(test::read_file(root() / "t" / "b"), "B");
    files::_no_replace(root() / "t" / "a", root() / "t" / "c");
    EXPECT_FALSE(fs::exists(root() / "t" / "a"));
    EXPECT_EQ(test::read_file(root() / "t" / "c"), "A");
    EXPECT_EQ(files::status(root() / "t" / "c", true).links, 1u);
    // The fallback tries one link per call: the first is refused because "b" exists, the second
    // makes "c". That gives 2, while the native rename makes no link call. The single link count
    // checked above shows that the old name was removed afterwards.
    EXPECT_EQ(links, c.native ? 0 : 2);
    // The catalogue's own rename is the same primitive.
    platform::rename_no_replace(root() / "t" / "c", root() / "t" / "d");
    EXPECT_EQ(test::read_file(root() / "t" / "d"), "A");
  }
}

TEST_F(FileSystemInterface, AFileSystemWithoutLinksOrNativeRenameRefusesBeforeAnythingChanges) {
  test::write_file(root() / "a", "A");
  // The native rename is refused first, which leads to the link fallback, and that is refused too.
  files::install_seam({[](files::Call call, const fs::path&) {
    if (call == files::Call::rename) return EINVAL;
    return call == files::Call::link ? EPERM : 0;
  }});
  try {
    files::_no_replace(root() / "a", root() / "b");
    FAIL() << "renamed without a no-replace primitive";
  } catch (const files::NoReplaceUnsupportedError& e) {
    // The number is the one from the failed link, not the EINVAL of the rename tried before it.
    EXPECT_EQ(e.error_number(), EPERM);
    EXPECT_EQ(e.kind(), "NoReplaceUnsupportedError");
    EXPECT_NE(e.message().find("this file system cannot create a name without risking replacing another file"),
              std::string::npos);
  }
  EXPECT_EQ(test::read_file(root() / "a"), "A");
  EXPECT_FALSE(fs::exists(root() / "b"));
}

TEST_F(FileSystemInterface, AnOldNameThatCannotBeRemovedTakesTheNewNameBack) {
  test::write_file(root() / "a", "A");
  std::vector<std::string> points;
  files::install_point_hook([&](std::string_view point) { points.emplace_back(point); });
  files::install_seam({[](files::Call call, const fs::path& path) {
    if (call == files::Call::rename) return EINVAL;
    // Only removing "a" fails. Taking back "b" is an unlink as well and must get through,
    // otherwise the rollback under test could not work.
    return call == files::Call::unlink && path.filename() == "a" ? EACCES : 0;
  }});
  EXPECT_EQ(error_of([&] { files::_no_replace(root() / "a", root() / "b"); }), EACCES);
  EXPECT_EQ(points, std::vector<std::string>{"link made"});
  EXPECT_EQ(test::read_file(root() / "a"), "A");
  EXPECT_FALSE(fs::exists(root() / "b"));
  // A count of 1 shows that the second name is really gone and the file is back to its first
  // state.
  EXPECT_EQ(files::status(root() / "a", true).links, 1u);
}

TEST_F(FileSystemInterface, SeamFailsChosenCallsAndHidesFileIds) {
  test::write_file(root() / "a", std::string(10, 'x'));
  int reads = 0;
  files::install_seam({[&](files::Call call, const fs::path&) {
                         if (call != files::Call::read) return 0;
                         // Counts read calls and fails just the second, so the test can see that
                         // one failure does not spoil the handle for the third.
                         return ++reads == 2 ? EIO : 0;
                       },
                       true});
  const files::Handle held = files::hold(root() / "a", true);
  EXPECT_EQ(held.status().file_id, 0u);
  char buffer[4];
  EXPECT_EQ(held.read(buffer, 4), 4u);
  EXPECT_EQ(error_of([&] { held.read(buffer, 4); }), EIO);
  // The failed call consumed nothing, and ten bytes leave enough after the first four for another
  // full read.
  EXPECT_EQ(held.read(buffer, 4), 4u);
  fail(files::Call::sync, ENOSPC);
  EXPECT_EQ(error_of([&] { held.sync(); }), ENOSPC);
  files::clear_seam();
  // The same handle shows its id again, so hiding applies when the status is asked for and not
  // when the file is opened.
  EXPECT_NE(held.status().file_id, 0u);
}

// The real path read from one walk of the path answers what the C library's realpath answers,
// name by name: the same path, or the same failure.
TEST_F(FileSystemInterface, RealPathAnswersAsRealpath) {
  const fs::path base = root() / "real";
  test::write_file(base / "folder/file", "x");
  // Linux appends " (deleted)" to the /proc link of a removed file. A folder whose real name ends
  // that way must not be mistaken for one.
  test::write_file(base / "folder (deleted)/file", "x");
  fs::create_directories(base / "folder/inner");
  fs::create_directory_symlink(base / "folder", base / "linked");
  fs::create_directory_symlink("folder/inner", base / "relative link");
  fs::create_symlink(base / "folder/file", base / "file link");
  fs::create_symlink(base / "nowhere", base / "dangling");
  fs::create_symlink(base / "loop", base / "loop");
  ASSERT_EQ(::chmod((base / "folder/inner").c_str(), 0), 0);  // no search permission below it
  const std::string long_name(200, 'n');
  fs::path deep = base;
  // 22 names of 200 bytes, each with a separator, add 4422 bytes, which is over the limit of 4096.
  for (int i = 0; i < 22; ++i) deep /= long_name;  // longer than PATH_MAX
  const fs::path cases[] = {
      base / "folder",
      base / "folder/",
      base / "folder/file",
      base / "folder/./file",
      base / "folder/inner/../file",
      base / "linked/file",
      base / "linked/inner/..",
      base / "relative link",
      base / "relative link/../file",
      base / "file link",
      base / "folder (deleted)/file",
      base / "folder/file/",
      base / "folder/missing",
      base / "missing/file",
      base / "dangling",
      base / "loop",
      base / "folder/inner/x",
      deep,
      fs::path("/"),
      fs::path("."),
      fs::path("relative"),
      fs::path(),
  };
  const fs::path before = fs::current_path();
  // The relative cases, "." and "relative", depend on the working folder, so both functions must
  // see the same one.
  ASSERT_EQ(::chdir(base.c_str()), 0);
  test::write_file(base / "relative", "x");
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path.string());
    errno = 0;
    char* expected = ::realpath(path.c_str(), nullptr);
    // Read at once, before another library call can change errno. A null result is the only sign
    // that the number means anything.
    const int expected_error = expected ? 0 : errno;
    fs::path got;
    const int error = error_of([&] { got = files::real_path(path); });
    EXPECT_EQ(error, expected_error);
    if (expected) {
      EXPECT_EQ(got, fs::path(expected));
      ::free(expected);
    }
  }
  // The working folder belongs to the whole process, so later tests would inherit it. The
  // permissions are put back so that the tree can be searched again.
  ASSERT_EQ(::chdir(before.c_str()), 0);
  ASSERT_EQ(::chmod((base / "folder/inner").c_str(), 0755), 0);
}

TEST_F(FileSystemInterface, CreateExclusiveNeverOpensAnExistingName) {
  test::write_file(root() / "a", "A");
  fs::create_symlink(root() / "nowhere", root() / "dangling");
  EXPECT_EQ(error_of([&] { files::create_exclusive(root() / "a"); }), EEXIST);
  EXPECT_EQ(error_of([&] { files::create_exclusive(root() / "dangling"); }), EEXIST);
  // An open that creates without insisting on a new name would follow the dangling link and create
  // its target.
  EXPECT_FALSE(fs::exists(root() / "nowhere"));
  {
    // The inner scope ends the handle's life before the file is read back.
    const files::Handle out = files::create_exclusive(root() / "b");
    out.write_all("hello", 5);
    out.sync();
  }
  EXPECT_EQ(test::read_file(root() / "b"), "hello");
}

TEST_F(FileSystemInterface, LimitsFreeSpaceAndListing) {
  EXPECT_EQ(files::name_max(root()), 255);
  EXPECT_EQ(files::path_max(root()), 4096);
  EXPECT_GT(files::free_bytes(root()), 0u);
  for (int i = 0; i < 5; ++i) test::write_file(root() / "list" / ("f" + std::to_string(i)), "x");
  // The second argument caps the number of names: 3 of the five come back, while 64 leaves room
  // for all.
  EXPECT_EQ(files::list_names(root() / "list", 3).size(), 3u);
  EXPECT_EQ(files::list_names(root() / "list", 64).size(), 5u);
  EXPECT_EQ(error_of([&] { files::list_names(root() / "missing", 64); }), ENOENT);
}

TEST_F(FileSystemInterface, MetadataOfTheSourceGoesOntoTheCopy) {
  test::write_file(root() / "src", "s");
  test::write_file(root() / "dst", "s");
  fs::permissions(root() / "src", fs::perms::owner_read | fs::perms::group_read);
  // The file clock's epoch need not be 1970, so the date itself does not matter. It only has to
  // differ from the time at which the copy was written, so that equal times prove a transfer.
  fs::last_write_time(root() / "src", fs::file_time_type(std::chrono::seconds(1700000000)));
  const files::Status source = files::status(root() / "src", true);
  files::copy_metadata(root() / "src", source, root() / "dst");
  const files::Status copy = files::status(root() / "dst", true);
  EXPECT_EQ(copy.mode, source.mode);
  EXPECT_EQ(copy.modified_ns, source.modified_ns);
  fs::permissions(root() / "src", fs::perms::owner_all);
}
