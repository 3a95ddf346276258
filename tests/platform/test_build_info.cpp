/*
 * Checks how the program learns which build it is and how it starts itself again. The identity
 * tests write a build-info.json into a temporary folder and pass that folder to build_info::read
 * or revision. A missing file gives an empty result or the text "source checkout", while a broken
 * one raises. The relaunch tests work on the running test program and a small helper.
 */
#include <gtest/gtest.h>

#include "platform/build_info.hpp"
#include "platform/fs.hpp"
#include "platform/relaunch.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const std::string COMMIT(40, 'a');

// format and dirty go in as raw JSON, so a caller can pass true or a quoted string to produce a
// wrong type; commit is put between quotes here.
std::string identity(const std::string& format, const std::string& commit, const std::string& dirty) {
  return "{\"format\": " + format + ", \"source_commit\": \"" + commit + "\", \"source_dirty\": " + dirty +
         ", \"version\": \"0.9.58\", \"source_tree\": \"/src\", \"built_at\": \"2024-05-01T12:00:00+00:00\"}";
}

}  // namespace

TEST(BuildIdentity, RevisionOfAValidIdentity) {
  const struct {
    std::string text;
    std::string revision;
  } cases[] = {
      {identity("1", COMMIT, "false"), COMMIT},
      {identity("1", COMMIT, "true"), COMMIT + "+dirty"},
      {identity("1", std::string(38, 'b') + "\xC3\xA9\xC3\xA9", "false"), std::string(38, 'b') + "\xC3\xA9\xC3\xA9"},
  };
  // In the last case 38 letters and two é of two bytes apiece make 40 characters in 42 bytes, so
  // the commit length is counted in characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const test::TempDir dir;
    test::write_file(dir.path() / "build-info.json", c.text);
    EXPECT_EQ(build_info::revision(dir.path()), c.revision);
  }
  const test::TempDir dir;
  test::write_file(dir.path() / "build-info.json", identity("1", COMMIT, "true"));
  const auto info = build_info::read(dir.path());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->source_commit, COMMIT);
  EXPECT_TRUE(info->source_dirty);
  EXPECT_EQ(info->version, "0.9.58");
  EXPECT_EQ(info->source_tree, Json("/src"));
  EXPECT_EQ(info->built_at, Json("2024-05-01T12:00:00+00:00"));
}

TEST(BuildIdentity, MalformedIdentitiesAreRefused) {
  // Types are checked strictly: true must not pass for the number 1 as format, nor 1 for a boolean
  // as source_dirty.
  const std::string cases[] = {
      identity("1", std::string(39, 'a'), "false"),
      identity("1", std::string(41, 'a'), "false"),
      identity("2", COMMIT, "false"),
      identity("true", COMMIT, "false"),
      identity("\"1\"", COMMIT, "false"),
      identity("1", COMMIT, "\"yes\""),
      identity("1", COMMIT, "1"),
      "{\"format\": 1, \"source_commit\": \"" + COMMIT + "\", \"source_dirty\": false}",
      "{\"format\": 1, \"source_commit\": \"" + COMMIT + "\", \"source_dirty\": false, \"version\": 58}",
      "[1]",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    const test::TempDir dir;
    test::write_file(dir.path() / "build-info.json", text);
    try {
      build_info::read(dir.path());
      // Records the failure without ending the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "invalid bundled build identity");
    }
    EXPECT_THROW(build_info::revision(dir.path()), ValueError);
  }
}

TEST(BuildIdentity, MissingUnreadableAndUnparsableFiles) {
  const test::TempDir dir;
  EXPECT_FALSE(build_info::read(dir.path()));
  EXPECT_EQ(build_info::revision(dir.path()), "source checkout");

  test::write_file(dir.path() / "build-info.json", "{\"format\": 1,");
  try {
    build_info::read(dir.path());
    ADD_FAILURE() << "accepted";
  } catch (const ValueError& e) {
    // Text that is not JSON gets a different message from valid JSON with wrong fields.
    EXPECT_STRNE(e.what(), "invalid bundled build identity");
  }

  fs::remove(dir.path() / "build-info.json");
  // A folder in the file's place has to be reported; taking it for a missing file would pass the
  // build off as a source checkout.
  fs::create_directory(dir.path() / "build-info.json");
  EXPECT_THROW(build_info::read(dir.path()), IsADirectoryError);
}

TEST(BuildIdentity, TheDefaultLooksBesideTheProgram) {
  EXPECT_EQ(build_info::read().has_value(), platform::is_installed_build());
  if (!platform::is_installed_build()) {
    EXPECT_EQ(build_info::revision(), "source checkout");
  }
}

TEST(Relaunch, TheCommandIsTheRunningProgramWithoutArguments) {
  const auto command = platform::relaunch_command();
  // /proc/self/exe links to the running binary. Resolving both sides keeps a symlink in the build
  // path from failing the check.
  EXPECT_EQ(fs::canonical(command.program), fs::canonical("/proc/self/exe"));
  EXPECT_TRUE(command.arguments.empty());
}

TEST(Relaunch, StartingReportsWhetherTheProcessStarted) {
  const test::TempDir dir;
  // A missing program and an empty command both come back as false, not as an exception.
  EXPECT_FALSE(platform::start_detached({dir.path() / "no-such-program", {}}));
  EXPECT_FALSE(platform::start_detached({}));
  // The helper without arguments ends at once.
  EXPECT_TRUE(platform::start_detached({CORVANE_TEST_HELPER, {}}));
}
