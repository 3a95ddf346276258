/*
 * Checks which mode a command line selects, and what a start in each tested mode prints, returns
 * and leaves on disk. Mode selection is tested by direct calls; the other tests start the built
 * program as a child process with its folders below the test's root, then look at its exit code,
 * output and files. In these tests code 2 means that the request was refused, 1 that the start
 * failed and 0 that it ended well. Some tests keep an engine open in the test process so that the
 * child finds the catalogue owned, so the point where that engine is released matters.
 */
#include <gtest/gtest.h>

#include "app/entry.hpp"
#include "db/engine.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class Entry : public test::ProfileTest {
 protected:
  // Returns the child's exit code. Either stream may be left null when a test does not look at it.
  // The data folder set here is the one the tests then inspect through `root()` and `data_dir()`.
  int run(const QStringList& args, std::string* out = nullptr, std::string* err = nullptr) {
    return test::run_program(CORVANE_EXECUTABLE, args, out, 60000,
                             {"XDG_DATA_HOME=" + QString::fromStdString((root() / "data").string()),
                              "HOME=" + QString::fromStdString((root() / "home").string()),
                              "XDG_CONFIG_HOME=" + QString::fromStdString((root() / "config").string()),
                              // A windowed start closes itself and no dialog waits for a person.
                              "CORVANE_TEST_CLOSE_AFTER_START=1", "CORVANE_TEST_DIALOG_ANSWERS="},
                             err);
  }
};

}  // namespace

// The position on the command line does not count. In the fourth case `--self-check` stands first,
// yet the audit is chosen because it ranks higher; `--render` gives way to each of the other
// options it is paired with.
TEST(Modes, FirstOptionInTheFixedOrderDecides) {
  using app::Mode;
  const struct {
    std::vector<std::string> args;
    Mode mode;
  } cases[] = {
      {{"corvane"}, Mode::Windowed},
      {{"corvane", "picture.fits"}, Mode::Windowed},
      {{"corvane", "--profile", "D"}, Mode::Windowed},
      {{"corvane", "--self-check", "--audit-acceptance", "dir"}, Mode::AuditAcceptance},
      {{"corvane", "--render", "x.png", "--backup-file-io"}, Mode::BackupFileIo},
      {{"corvane", "--render", "--backup-schedule"}, Mode::BackupSchedule},
      {{"corvane", "--render", "x", "--self-check"}, Mode::SelfCheck},
      {{"corvane", "x", "--render"}, Mode::Render},
  };
  for (const auto& c : cases) EXPECT_EQ(app::select_mode(c.args), c.mode) << c.args.back();
  // Only the word directly after the option is returned, so the section name behind the file is
  // not part of it.
  EXPECT_EQ(app::argument_after({"corvane", "--render", "a.png", "overview"}, "--render"), "a.png");
  // An option in last place has no argument, and the answer is empty rather than an empty string.
  EXPECT_EQ(app::argument_after({"corvane", "--self-check"}, "--self-check"), std::nullopt);
}

TEST_F(Entry, RenderWithoutAFileExitsTwo) {
  std::string out;
  EXPECT_EQ(run({"--render"}, &out), 2);
  EXPECT_EQ(out, "--render needs a file to write to\n");
}

TEST_F(Entry, TheFileHelperModeAnswersBeforeAnythingIsSetUp) {
  std::string out;
  // Anywhere on the command line; its input ends at once, so it ends too.
  EXPECT_EQ(run({"--self-check", "--backup-file-io"}, &out), 0);
  EXPECT_EQ(out, "{\"ready\": true}\n");
  EXPECT_FALSE(fs::exists(root() / "data"));  // no log, no catalogue
}

TEST_F(Entry, ScheduledDispatchNeedsAProfileWithACatalogueAndSaysWhyNot) {
  const fs::path profile = root() / "profile";
  const QString folder = QString::fromStdString(profile.string());
  // Taken from the program's own constant, so rewording the usage text does not break the test.
  const std::string usage = std::string(app::BACKUP_SCHEDULE_USAGE) + "\n";
  struct Refused {
    QStringList args;
    std::string said;
  };
  const std::vector<Refused> refused{
      {{"--backup-schedule"}, usage},
      {{"--backup-schedule", "--profile"}, usage},
      {{"--backup-schedule", "--profile", folder},
       "corvane --backup-schedule: the profile folder " + profile.string() + " does not exist\n"},
  };
  for (const Refused& r : refused) {
    std::string err;
    // These refusals are read from the error stream, whereas the one for `--render` above is read
    // from standard output.
    EXPECT_EQ(run(r.args, nullptr, &err), 2) << r.args.join(' ').toStdString();
    EXPECT_EQ(err, r.said);
  }
  // Nothing was created for any of them: no profile, no log.
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_FALSE(fs::exists(root() / "data"));

  // The folder now exists but is empty. The dispatcher must still refuse, and must not create a
  // new catalogue or a log in it.
  fs::create_directories(profile);
  std::string err;
  EXPECT_EQ(run({"--backup-schedule", "--profile", folder}, nullptr, &err), 2);
  EXPECT_EQ(err, "corvane --backup-schedule: the profile folder " + profile.string() +
                     " holds no catalogue (corvane.sqlite3)\n");
  EXPECT_FALSE(fs::exists(profile / "logs"));
  EXPECT_FALSE(fs::exists(profile / "corvane.sqlite3"));
}

// The timer starts the dispatcher every minute: a start with nothing to do (nothing due, or the
// catalogue in use by the open program) leaves the person's log alone; a failing one is logged.
TEST_F(Entry, ScheduledDispatchWritesTheLogOnlyWhenItHasSomethingToSay) {
  const fs::path profile = root() / "profile";
  const QString folder = QString::fromStdString(profile.string());
  fs::create_directories(profile);
  {
    // Creating an engine makes the catalogue file, and disposing of it gives up ownership. What is
    // left is a catalogue that nobody holds and that has nothing due.
    auto engine = db::create_db_engine(profile / "corvane.sqlite3");
    engine->dispose();
  }
  EXPECT_EQ(run({"--backup-schedule", "--profile", folder}), 0);
  EXPECT_FALSE(fs::exists(profile / "logs" / "corvane.log"));

  {
    // A catalogue owned by another process defers the dispatch, quietly.
    auto engine = db::create_db_engine(profile / "corvane.sqlite3");
    // The engine is still alive here, so the child meets an owned catalogue. It still ends with 0,
    // since being deferred is not a failure.
    EXPECT_EQ(run({"--backup-schedule", "--profile", folder}), 0);
    engine->dispose();
  }
  EXPECT_FALSE(fs::exists(profile / "logs" / "corvane.log"));

  // The same path now holds text, so the dispatcher fails on it. The engine above had to be
  // disposed of before its file could be replaced.
  test::write_file(profile / "corvane.sqlite3", "not a catalogue");
  EXPECT_EQ(run({"--backup-schedule", "--profile", folder}), 1);
  const std::string log = test::read_file(profile / "logs" / "corvane.log");
  // The start line is present here although the two quiet runs left no log at all, so it appears
  // only together with something worth logging.
  EXPECT_NE(log.find(" starting: data in " + profile.string()), std::string::npos) << log;
  EXPECT_NE(log.find("scheduled backup dispatcher failed"), std::string::npos) << log;
}

TEST_F(Entry, WindowedStartOpensTheCatalogueAndLogsItsStartLine) {
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "corvane.sqlite3"));
  const std::string log = test::read_file(data_dir() / "logs" / "corvane.log");
  // The version is written out in full, so this line has to change with the program's version.
  EXPECT_NE(log.find("CORVANE 0.9.58 starting: data in " + data_dir().string() + ", frozen=False"), std::string::npos);

  // Held until the end of the test, so the second start cannot take the catalogue and ends with 1.
  auto engine = db::init(data_dir() / "corvane.sqlite3");
  EXPECT_EQ(run({}), 1);  // owned elsewhere
}

TEST_F(Entry, SelfCheckPassesOnAFreshBuildWithoutADisplayAndCreatesNoCatalogue) {
  const fs::path file = root() / "report.txt";
  std::string out;
  // Calls `run_program` directly, because `run` has no way to add variables. Empty values hide any
  // display that the tests themselves run on.
  const QStringList no_display = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
  const int code = test::run_program(CORVANE_EXECUTABLE, {"--self-check", QString::fromStdString(file.string())}, &out,
                                     60000,
                                     QStringList{"XDG_DATA_HOME=" + QString::fromStdString((root() / "data").string()),
                                                 "HOME=" + QString::fromStdString((root() / "home").string())} +
                                         no_display);
  EXPECT_EQ(code, 0) << out;
  // The report file and standard output must carry the same text.
  EXPECT_EQ(test::read_file(file), out);
  EXPECT_TRUE(out.ends_with("\n\n10 of 10 checks passed\n")) << out;
  EXPECT_NE(out.find("\n[ok  ] database contents\n       no database yet - nothing to read\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(data_dir() / "corvane.sqlite3"));
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "logs" / "corvane.log"));
}

TEST_F(Entry, TheAuditComesFirstAndChecksItsArgumentsBeforeAnySetUp) {
  std::string out;
  fs::create_directories(root() / "audit");
  EXPECT_EQ(run({"--audit-acceptance", (root() / "audit").c_str()}, &out), 2);
  // The audit's option comes first, also before the file helper's.
  EXPECT_EQ(run({"--backup-file-io", "--audit-acceptance"}, &out), 2);
  // The file helper would have printed its ready line, so empty output shows that the audit was
  // chosen and refused for want of a folder.
  EXPECT_EQ(out, "");
  EXPECT_FALSE(fs::exists(root() / "data"));  // no log, no catalogue
  EXPECT_TRUE(fs::is_empty(root() / "audit"));
}
