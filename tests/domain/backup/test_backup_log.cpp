// Log lines of backup operations, read from a captured log sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/log.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

using namespace corvane;
using namespace corvane::backup_log;

namespace {

// Checks the text, level and number of log records that backup operations leave. A sink collects
// each record, lines() keeps those of the backup logger from their level on, and message() strips
// the part before the text. Most tests wrap a small lambda with logged(), call it and compare the
// opening record with the closing one, which tells of success, a stop or a failure. The label,
// summary and shortening functions are also checked on their own, since the wrapped records are
// built from such texts.
class BackupLog : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // A clock that stands still makes the duration 0.0s in every record, so whole lines can be
    // compared.
    clock::set_monotonic_source([] { return 50.0; });
    log::add_sink([this](const std::string& record) { records.push_back(record); });
  }
  // The records of the backup logger, each from its level on.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& record : records) {
      // Other parts of the program may log to the same sink, and their records would upset the
      // counts the tests rely on.
      if (record.find("corvane.backup: ") == std::string::npos) continue;
      for (const char* level : {"INFO", "WARNING", "ERROR"}) {
        const size_t at = record.find(level);
        if (at != std::string::npos) {
          out.push_back(record.substr(at));
          // Each record is added once, even if its text also holds the name of another level.
          break;
        }
      }
    }
    return out;
  }
  // Cuts at the first ": " only, so later ones stay: "INFO corvane.backup: recovery finished in
  // 0.0s: files=4" gives "recovery finished in 0.0s: files=4".
  static std::string message(const std::string& line) { return line.substr(line.find(": ") + 2); }

  std::vector<std::string> records;
};

}  // namespace

TEST(BackupErrorsText, ShortensTheListOfProblems) {
  EXPECT_EQ(errors_text(std::vector<std::string>{}), "");
  // Three problems are written out and the rest counted: four entries leave one, hence "+1 more".
  // Exactly three get no such ending.
  EXPECT_EQ(errors_text(std::vector<std::string>{"a", "b", "c", "d"}), "a | b | c (+1 more)");
  EXPECT_EQ(errors_text(std::vector<std::string>{"a", "b", "c"}), "a | b | c");
  EXPECT_EQ(errors_text(std::vector<std::string>{std::string(400, 'x')}), std::string(300, 'x'));
  // Characters, not bytes: a cut never splits one.
  EXPECT_EQ(errors_text(std::vector<std::string>{std::string(301, 'x') + "\u00e9"}).size(), 300U);
  EXPECT_EQ(cut("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
  // Strings from a JSON list appear without quotes; other values appear as their JSON text.
  EXPECT_EQ(errors_text(Json::array({"a", 7, nullptr})), "a | 7 | null");
}

TEST_F(BackupLog, ASuccessLogsItsStartAndItsSummary) {
  // logged() takes a name, the operation, a function describing its arguments and, if wanted, one
  // summarising its result. The describing function must therefore accept the same arguments as
  // the operation.
  const auto verify = logged(
      "backup check", [](const std::string&, const std::string&) { return std::vector<std::string>{}; },
      [](const std::string& root, const std::string& inventory) { return check_label(root, inventory); },
      [](const std::vector<std::string>& problems) { return check_summary(problems); });
  EXPECT_TRUE(verify("/d", "/d/inv.json").empty());
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(message(got[0]), "backup check started: destination=/d inventory=/d/inv.json");
  EXPECT_EQ(got[0].rfind("INFO", 0), 0U);
  // The closing space stays because the list of problems after the count is empty.
  EXPECT_EQ(message(got[1]), "backup check finished in 0.0s: problems=0 ");
  // Without a summary the label is repeated.
  logged("recovery", [](int files) { return files; }, [](int files) { return recovery_label("/r", files); })(4);
  EXPECT_EQ(message(lines().back()), "recovery finished in 0.0s: destination=/r files=4");
}

TEST_F(BackupLog, AStopIsAWarningAndPassesOn) {
  // The return type is spelled out because a body that only throws would be deduced as void.
  const auto stopped = logged("backup run", [](int) -> int { throw backup_io::OperationStopped(); },
                              [](int files) { return run_label("job-1", "Archive", "/d", files, std::nullopt, false); });
  EXPECT_THROW(stopped(3), backup_io::OperationStopped);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[1].rfind("WARNING", 0), 0U);
  EXPECT_EQ(message(got[1]),
            "backup run stopped after 0.0s: job=job-1 name='Archive' destination=/d files=3 retry_of=none scheduled=false");
  // A stop must not look like a failure to someone searching the log for "failed".
  for (const std::string& line : got) EXPECT_EQ(line.find("failed"), std::string::npos);
}

TEST_F(BackupLog, FailuresCarryATraceOnlyWhenUnexpected) {
  // The flag says whether further lines follow the message. A refusal by ValueError and a file
  // system error explain themselves in one line, while an unforeseen RuntimeError brings its
  // trace.
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* line;
    bool trace;
  };
  const Case cases[] = {
      {"refused", [] { throw ValueError("the backup plan cannot be executed"); },
       "backup check failed after 0.0s: ValueError: the backup plan cannot be executed [destination=/d inventory=i]", false},
      {"file system", [] { throw_os_error(13, "/d/x"); },
       "backup check failed after 0.0s: PermissionError: [Errno 13] Permission denied: '/d/x' [destination=/d inventory=i]",
       false},
      {"unexpected", [] { throw RuntimeError("boom"); },
       "backup check failed after 0.0s: RuntimeError: boom [destination=/d inventory=i]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the records of the cases before would add up and the count of two would fail
    // from the second case on.
    records.clear();
    const auto operation = logged("backup check", [&](const std::string&) { c.raise(); },
                                  [](const std::string& root) { return check_label(root, "i"); });
    EXPECT_ANY_THROW(operation("/d"));
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[1].rfind("ERROR", 0), 0U);
    // A trace starts after the first newline. Without one, find gives npos and the whole record is
    // compared.
    const std::string first_line = got[1].substr(0, got[1].find('\n'));
    EXPECT_EQ(message(first_line), c.line);
    EXPECT_EQ(got[1].find('\n') != std::string::npos, c.trace);
  }
  // The error reaches the caller unchanged.
  try {
    // Caught by hand because the error number has to be looked at; FAIL() is reached only if
    // nothing was thrown.
    logged("x", [] { throw_os_error(28, "/full"); }, [] { return std::string(); })();
    FAIL();
  } catch (const OSError& e) {
    EXPECT_EQ(e.error_number(), 28);
  }
}

TEST_F(BackupLog, AFailingDescribeOrSummarizeNeverReachesTheOperation) {
  // Counts the calls, so a second run of the operation after a failed description would be
  // noticed.
  int ran = 0;
  const auto operation = logged(
      "backup discovery", [&](const std::string&) { return ++ran; },
      [](const std::string&) -> std::string { throw RuntimeError("cannot describe"); },
      [](int) -> std::string { throw RuntimeError("cannot summarize"); });
  EXPECT_EQ(operation("/d"), 1);
  EXPECT_EQ(ran, 1);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 2U);
  // A text that cannot be made is replaced by "?", and both records are still written.
  EXPECT_EQ(message(got[0]), "backup discovery started: ?");
  EXPECT_EQ(message(got[1]), "backup discovery finished in 0.0s: ?");
}

TEST_F(BackupLog, LabelsAndFurtherLinesOfTheEngine) {
  // The first empty list holds the errors, the second list the skipped sources. While there are no
  // errors the summary ends with the skipped ones; a single error takes their place.
  PreviewCounts counts{10, 4, 6, 1000, 2, {}, {"left/a.fits", "left/b.fits"}};
  EXPECT_EQ(preview_summary(counts), "files=10 to_copy=4 trusted=6 free=1000 skipped=2 problems=0 left/a.fits | left/b.fits");
  counts.errors = {"unreadable"};
  EXPECT_EQ(preview_summary(counts), "files=10 to_copy=4 trusted=6 free=1000 skipped=2 problems=1 unreadable");
  EXPECT_EQ(preview_label(std::nullopt, "Lum", "/d"), "job=none name='Lum' destination=/d");
  EXPECT_EQ(recovery_preview_label("/i.json", "/r", std::nullopt), "inventory=/i.json destination=/r selected=all");
  EXPECT_EQ(recovery_preview_summary(3, {}, 9), "files=3 problems=0 free=9 ");
  EXPECT_EQ(recovery_test_label("/t", "sample", 20, true), "destination=/t mode=sample files=20 catalogue=true");
  run_outcome("r1", "complete", "job-1", 5, 2, {});
  run_outcome("r2", "failed", std::nullopt, 5, 0, {"disk full"});
  run_left_running("r3", "stopped");
  const std::vector<std::string> got = lines();
  // Only the last three calls write records; the label and summary functions above just return
  // text.
  ASSERT_EQ(got.size(), 3U);
  // The outcome sets the level: a complete run is INFO, a failed one WARNING.
  EXPECT_EQ(got[0].rfind("INFO", 0), 0U);
  EXPECT_EQ(message(got[0]), "backup run r1 complete: job=job-1 files=5 copied=2 problems=none");
  EXPECT_EQ(got[1].rfind("WARNING", 0), 0U);
  EXPECT_EQ(message(got[1]), "backup run r2 failed: job=none files=5 copied=0 problems=disk full");
  EXPECT_EQ(message(got[2]), "backup run r3 was left running by an ended process; recorded as stopped");
}
