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
  int run(const QStringList& args, std::string* out = nullptr) {
    return test::run_program(CORVANE_EXECUTABLE, args, out, 60000,
                             {"XDG_DATA_HOME=" + QString::fromStdString((root() / "data").string()),
                              "HOME=" + QString::fromStdString((root() / "home").string()),
                              "XDG_CONFIG_HOME=" + QString::fromStdString((root() / "config").string()),
                              // A windowed start closes itself and no dialog waits for a person.
                              "CORVANE_TEST_CLOSE_AFTER_START=1", "CORVANE_TEST_DIALOG_ANSWERS="});
  }
};

}  // namespace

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
  EXPECT_EQ(app::argument_after({"corvane", "--render", "a.png", "overview"}, "--render"), "a.png");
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

TEST_F(Entry, ScheduledDispatchNeedsAProfileWithACatalogue) {
  const fs::path profile = root() / "profile";
  EXPECT_EQ(run({"--backup-schedule"}), 2);
  EXPECT_EQ(run({"--backup-schedule", "--profile"}), 2);
  EXPECT_FALSE(fs::exists(root() / "data"));  // nothing was created

  fs::create_directories(profile);
  EXPECT_EQ(run({"--backup-schedule", "--profile", QString::fromStdString(profile.string())}), 2);
  EXPECT_TRUE(fs::is_regular_file(profile / "logs" / "corvane.log"));
  EXPECT_FALSE(fs::exists(profile / "corvane.sqlite3"));

  {
    auto engine = db::create_db_engine(profile / "corvane.sqlite3");
    engine->dispose();
  }
  EXPECT_EQ(run({"--backup-schedule", "--profile", QString::fromStdString(profile.string())}), 0);

  // A catalogue owned by another process defers the dispatch.
  auto engine = db::create_db_engine(profile / "corvane.sqlite3");
  EXPECT_EQ(run({"--backup-schedule", "--profile", QString::fromStdString(profile.string())}), 0);
  EXPECT_NE(test::read_file(profile / "logs" / "corvane.log").find("catalogue in use; scheduled dispatch deferred"),
            std::string::npos);
  engine->dispose();
}

TEST_F(Entry, WindowedStartOpensTheCatalogueAndLogsItsStartLine) {
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "corvane.sqlite3"));
  const std::string log = test::read_file(data_dir() / "logs" / "corvane.log");
  EXPECT_NE(log.find("CORVANE 0.9.58 starting: data in " + data_dir().string() + ", frozen=False"), std::string::npos);

  auto engine = db::init(data_dir() / "corvane.sqlite3");
  EXPECT_EQ(run({}), 1);  // owned elsewhere
}

TEST_F(Entry, SelfCheckPassesOnAFreshBuildWithoutADisplayAndCreatesNoCatalogue) {
  const fs::path file = root() / "report.txt";
  std::string out;
  const QStringList no_display = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
  const int code = test::run_program(CORVANE_EXECUTABLE, {"--self-check", QString::fromStdString(file.string())}, &out,
                                     60000,
                                     QStringList{"XDG_DATA_HOME=" + QString::fromStdString((root() / "data").string()),
                                                 "HOME=" + QString::fromStdString((root() / "home").string())} +
                                         no_display);
  EXPECT_EQ(code, 0) << out;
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
  EXPECT_EQ(out, "");
  EXPECT_FALSE(fs::exists(root() / "data"));  // no log, no catalogue
  EXPECT_TRUE(fs::is_empty(root() / "audit"));
}
