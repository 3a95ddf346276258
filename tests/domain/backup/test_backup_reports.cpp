// Local backup reports, report maps, advice, the HTML page and the export, on a real catalogue
// and the real file-I/O helper.
#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_reports;
namespace fs = std::filesystem;

namespace {

// The identifier is 32 hex digits. It keys the one catalogue row that SetUp inserts, and the
// report file is named after its sha256, so every test in the fixture reads and writes the same
// file.
const std::string RUN = "0123456789abcdef0123456789abcdef";

// Each test starts with a catalogue that holds one failed run and no report file for it. load()
// joins the two sources, so a test can store, damage or remove the file and still expect the
// catalogue members to come back. Log records are collected as well, because a report that cannot
// be read shows up only as a warning, not as an error.
class BackupReports : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine = db::init(data_dir() / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      db::BackupRun run;
      run.id = RUN;
      run.job_id = std::nullopt;
      run.name = "Archive";
      run.root = "/drive/backups";
      run.started_at = "2026-01-01T00:00:00+00:00";
      // load() takes the status from this row and not from the report file, so "failed" is what
      // the tests expect even when the file is damaged or missing.
      run.status = "failed";
      run.file_count = 2;
      run.error = "OSError: [WinError 112] There is not enough space on the disk";
      // The check passed although the run itself failed. The two results are kept apart: load()
      // folds these columns into a "check" object with the members at, status and error.
      run.checked_at = "2026-01-02T00:00:00+00:00";
      run.check_status = "passed";
      db::insert(db, run);
    });
    // Records pile up for the whole test, so a test that judges a single step clears them just
    // before it.
    log::add_sink([this](const std::string& record) { records.push_back(record); });
  }

  // The two entries differ on purpose. The first has every stored member plus an unknown one, the
  // second only relative and size, which lets one payload show both that "extra" is dropped and
  // that missing members become null.
  static Payload payload() {
    Payload out;
    out.job = Json{{"id", "job-1"}, {"name", "Archive \u00e9"}};
    out.planned_files = 2;
    // Two tasks are declared but only "copy" is advanced, to 30 of 30. "finalize" never starts,
    // which fits a session that finishes as failed. The count of two matters to the test that
    // builds a list of 65 tasks.
    backup_activity::Recorder recorder({backup_activity::Task{"copy", 30}, backup_activity::Task{"finalize", 1, "step"}});
    recorder.update("copy", 30, "a.fits");
    recorder.complete("copy");
    out.session = recorder.finish("failed");
    out.entries = {Json{{"relative", "a.fits"}, {"source", "/src/a.fits"}, {"kind", "frame"}, {"digest", "d1"},
                        {"size", 10}, {"extra", 1}},
                   Json{{"relative", "b.fits"}, {"size", 20}}};
    out.errors = {"OSError: [Errno 5] Input/output error"};
    return out;
  }
  bool warned() const {
    for (const std::string& record : records) {
      // Both parts must be in the same record, so a warning about something else, or a mention of
      // the run at another level, does not count.
      if (record.find("WARNING") != std::string::npos && record.find("cannot read local backup report " + RUN) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // The lines of the newest export journal.
  std::vector<Json> export_journal() const {
    // The list is taken as newest first, so front() is the latest attempt. Call this only after an
    // export, since front() needs at least one file.
    const std::vector<fs::path> files = manifest::list_manifests(EXPORT_JOURNAL_KIND);
    EXPECT_FALSE(files.empty());
    std::vector<Json> lines;
    // Stripping first removes the final newline. Otherwise split would give an empty last piece,
    // which is not a JSON document.
    for (const std::string& line : split(strip(test::read_file(files.front())), "\n")) lines.push_back(parse_json(line));
    return lines;
  }

  std::shared_ptr<db::Engine> engine;
  std::vector<std::string> records;
};

// Gives 0 when nothing is thrown, so comparing with a real number also proves that the call
// failed. Exceptions of other types are not caught here and fail the test.
int error_number(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const OSError& e) {
    return e.error_number();
  }
  return 0;
}

// An empty result means that no error came, so a test that expects a message fails if the call
// goes through.
std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

}  // namespace

TEST_F(BackupReports, TheFinalReportReplacesTheInterimOneAndNeverAnotherFinalOne) {
  // The third argument marks the report as interim. An empty payload stands for a run that has
  // only just begun: no files, no errors and no session yet.
  const fs::path path = save(RUN, Payload{}, true);
  EXPECT_EQ(path, data_dir() / "backup-reports" / (sha256_hex(RUN) + ".json"));
  const Json interim = parse_json(test::read_file(path));
  EXPECT_EQ(interim["interim"], true);
  EXPECT_EQ(interim["files"], Json::array());
  EXPECT_EQ(interim["errors"], Json::array());
  EXPECT_TRUE(interim["session"].is_null());
  // A killed run has only this: it opens with the catalogue status.
  Json shown = load(RUN);
  // The interim report has no status of its own; this one comes from the catalogue row.
  EXPECT_EQ(shown["status"], "failed");
  EXPECT_EQ(shown["files"], Json::array());
  EXPECT_TRUE(shown["session"].is_null());

  const Payload given = payload();
  // Without the third argument the report is final. It may take the place of the interim file at
  // the same path.
  save(RUN, given);
  const std::string final_text = test::read_file(path);
  const Json final_report = parse_json(final_text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : final_report.items()) keys.push_back(key);
  // The order of the keys is checked too, because the file is compared as text further down.
  // "interim" must be gone: its absence is what marks a final report.
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "id", "job", "retry_of", "planned_files", "skipped", "skipped_total",
                                            "session", "files", "errors"}));
  EXPECT_EQ(final_text, json_pretty(final_report, 2));
  // Written file by file, the text is the report object's own.
  EXPECT_EQ(final_text, json_pretty(report_file(RUN, given, false), 2));
  EXPECT_NE(final_text.find("Archive \u00e9"), std::string::npos);  // non-ASCII kept
  // The "extra" member of the payload entry is not stored; a file keeps just these five members.
  EXPECT_EQ(final_report["files"][0], (Json{{"relative", "a.fits"}, {"source", "/src/a.fits"}, {"kind", "frame"},
                                            {"digest", "d1"}, {"size", 10}}));
  // Members the entry lacks are written as null rather than left out, so each stored file has the
  // same shape.
  EXPECT_EQ(final_report["files"][1], (Json{{"relative", "b.fits"}, {"source", nullptr}, {"kind", nullptr},
                                            {"digest", nullptr}, {"size", 20}}));

  // 17 is EEXIST. The payload is the same as before, so the refusal depends on a final report
  // being there and not on a difference in content.
  EXPECT_EQ(error_number([&] { save(RUN, payload()); }), 17);
  EXPECT_EQ(test::read_file(path), final_text);
  // No scratch file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  shown = load(RUN);
  std::vector<std::string> members;
  for (const auto& [key, value] : shown.items()) members.push_back(key);
  // The catalogue members come first and the report's own follow from "job" on. "interim" is not
  // passed on to the reader.
  EXPECT_EQ(members, (std::vector<std::string>{"format", "id", "name", "root", "job_id", "started_at", "finished_at",
                                               "status", "file_count", "size_bytes", "copied_files", "error",
                                               "verified_at", "check", "job", "retry_of", "planned_files", "session",
                                               "files", "errors", "skipped", "skipped_total"}));
  EXPECT_EQ(shown["check"], (Json{{"at", "2026-01-02T00:00:00+00:00"}, {"status", "passed"}, {"error", nullptr}}));
  EXPECT_EQ(shown["session"]["state"], "failed");
  EXPECT_FALSE(warned());
}

TEST_F(BackupReports, SkippedItemsAreCappedAndCutButCounted) {
  Payload many = payload();
  // Each item is 600 letters after a number of one to four digits, so 601 to 604 characters long.
  // That is over the length limit of 500, and 6000 items are over the count limit of 5000.
  for (int i = 0; i < 6000; ++i) many.skipped.push_back(std::to_string(i) + std::string(600, 'x'));
  save(RUN, many);
  const Json stored = parse_json(test::read_file(location(RUN)));
  ASSERT_EQ(stored["skipped"].size(), 5000U);
  EXPECT_EQ(stored["skipped"][0].get<std::string>().size(), 500U);
  // The total is taken before the list is capped, so the 1000 items that were dropped are still
  // counted.
  EXPECT_EQ(stored["skipped_total"], 6000);
  const Json shown = load(RUN);
  EXPECT_EQ(shown["skipped_total"], 6000);
  const std::string html = render_html(shown, {});
  // The heading of the page must use skipped_total. The length of the stored list would give 5000
  // here.
  EXPECT_NE(html.find("<pre>Files left out (6000):\n0xxx"), std::string::npos);
}

TEST_F(BackupReports, ABadLocalReportIsIgnoredAsAWhole) {
  save(RUN, payload());
  const Json good = parse_json(test::read_file(location(RUN)));
  // Copies the good report and replaces the one value at the pointer, so each case has a single
  // fault and the refusal can be put down to it.
  const auto with = [&](const char* pointer, Json value) {
    Json bad = good;
    bad[Json::json_pointer(pointer)] = std::move(value);
    return json_pretty(bad, 2);
  };
  Json many_tasks = good;
  // The payload already has two tasks, so 63 more make 65. The assertion below guards that sum if
  // payload() ever changes.
  for (int i = 0; i < 63; ++i) many_tasks["session"]["tasks"].push_back(Json{{"key", "k" + std::to_string(i)}, {"total", 1}});
  ASSERT_EQ(many_tasks["session"]["tasks"].size(), 65U);
  Json missing_files = good;
  missing_files.erase("files");
  // The faults cover numbers out of step (31 done of 30), wrong types (20.0 is a float even though
  // it equals 20), members that belong to another run or format, and text that is no report at
  // all. A state of "running" is refused as well, since a stored session has to be finished.
  const std::pair<const char*, std::string> cases[] = {
      {"65 tasks", json_pretty(many_tasks, 2)},
      {"done above total", with("/session/tasks/0/done", 31)},
      {"planned true", with("/session/planned/copy", true)},
      {"elapsed as text", with("/session/elapsed", "1.0")},
      {"still running", with("/session/state", "running")},
      {"another run", with("/id", "ffffffffffffffffffffffffffffffff")},
      {"another format", with("/format", "corvane-backup-report-v2")},
      {"file without size", with("/files/1/size", nullptr)},
      {"float size", with("/files/1/size", 20.0)},
      {"no files", json_pretty(missing_files, 2)},
      {"error that is a number", with("/errors/0", 5)},
      {"not JSON", "{\"format\": "},
      {"an array", "[]"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    records.clear();
    // The file is written directly, because save() would refuse to replace the final report.
    test::write_file(location(RUN), text);
    const Json shown = load(RUN);
    EXPECT_EQ(shown["status"], "failed");
    // One bad member drops the whole report. No part of it is shown, not even the sound files
    // beside it, and only the catalogue members remain.
    EXPECT_FALSE(shown.contains("files"));
    EXPECT_FALSE(shown.contains("session"));
    EXPECT_TRUE(warned());
  }
  // Skipped items of another shape are left out, not the report.
  test::write_file(location(RUN), with("/skipped", Json::array({1, 2})));
  // This is the one tolerant case: numbers in place of texts cost the skipped list alone, while
  // files and the rest are still shown.
  EXPECT_FALSE(load(RUN).contains("skipped"));
  EXPECT_TRUE(load(RUN).contains("files"));
  // A missing file is no problem at all.
  records.clear();
  fs::remove(location(RUN));
  EXPECT_EQ(load(RUN)["status"], "failed");
  // A run without a report file is normal, so load() must stay silent here. The warning is kept
  // for a file that exists and cannot be used.
  EXPECT_FALSE(warned());
  // An unknown run differs from a missing file: without a catalogue row there is nothing to show,
  // so load() throws.
  EXPECT_EQ(refusal([] { load("ffffffffffffffffffffffffffffffff"); }), "the backup session is unavailable");
}

TEST(BackupAdvice, ClassifiesTheRecordedErrorFirst) {
  struct Case {
    Json report;
    std::optional<std::string> expected;
  };
  // The cases fix the precedence. A known error text wins over the status, so a failed run with
  // WinError 112 or Errno 28 gives "space". The error of a check counts too, even when the run is
  // complete: Errno 13 there gives "permission", while an unknown text in a failed check gives
  // "integrity". Only then does the status itself decide. A passed run, or a value that is not an
  // object, gives no advice.
  const Case cases[] = {
      {Json{{"status", "failed"}, {"error", "OSError: [WinError 112] There is not enough space"}}, "space"},
      {Json{{"status", "failed"}, {"error", "OSError: [Errno 28] No space left on device"}}, "space"},
      {Json{{"status", "failed"}, {"error", "the run ended before recording its result"}}, "interrupted"},
      {Json{{"status", "failed"}, {"error", "FileAccessTimeout: File access timed out after 30s (copy): /a"}}, "timeout"},
      {Json{{"status", "failed"}, {"error", "PermissionError: [Errno 13] Permission denied: '/a'"}}, "permission"},
      {Json{{"status", "complete"}, {"check", Json{{"status", "failed"}, {"error", "1 object differs"}}}}, "integrity"},
      {Json{{"status", "complete"}, {"check", Json{{"error", "[Errno 13] denied"}}}}, "permission"},
      {Json{{"status", "stopped"}, {"error", nullptr}}, "stopped"},
      {Json{{"status", "incomplete"}}, "incomplete"},
      {Json{{"status", "failed"}, {"error", "ValueError: broken"}}, "failed"},
      {Json{{"status", "complete"}, {"check", Json{{"status", "passed"}}}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json_text(c.report));
    EXPECT_EQ(advice(c.report), c.expected);
  }
}

TEST_F(BackupReports, ThePageEscapesEveryValueAndShowsTheRecoveryMembers) {
  // No report file has been saved yet, so this page is built from catalogue members alone.
  Json report = load(RUN);
  // The name holds all five characters that HTML needs escaped. It appears in the title as well as
  // in a table cell, and both places are checked.
  report["name"] = "<b>&\"x'";
  const std::string html = render_html(report, {{"title", "Backup report"}, {"failed", "Failed"}, {"copy", "Copying"}});
  EXPECT_NE(html.find("<title>Backup report \u00b7 &lt;b&gt;&amp;&quot;x&#x27;</title>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;x&#x27;</td>"), std::string::npos);
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
  // The label map turns the value "failed" into "Failed". It has no entry for "status", so the key
  // itself is shown; a missing label never leaves a blank.
  EXPECT_NE(html.find("<tr><th>status</th><td>Failed</td></tr>"), std::string::npos);
  // The row has no finished_at, and a null value is shown as a dash.
  EXPECT_NE(html.find("<tr><th>finished_at</th><td>\u2014</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>check</th><td>2026-01-02T00:00:00+00:00 \u00b7 passed</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<pre>OSError: [WinError 112] There is not enough space on the disk</pre>"), std::string::npos);
  // The fits and kind parts belong to recovery reports and must not appear on a backup page.
  EXPECT_EQ(html.find("<th>fits</th>"), std::string::npos);
  EXPECT_EQ(html.find("<th>kind</th>"), std::string::npos);
  EXPECT_NE(html.find("border-radius:12px"), std::string::npos);

  save(RUN, payload());
  const std::string with_tasks = render_html(load(RUN), {{"copy", "Copying"}, {"failed", "Failed"}});
  // The recorder was finished right after it was made, so the elapsed time rounds to 0.0 s. The
  // task named no unit, and the page counts it in bytes.
  EXPECT_NE(with_tasks.find("<tr><td>Copying</td><td>complete</td><td>30 / 30 bytes</td><td>0.0 s</td></tr>"),
            std::string::npos);
  EXPECT_NE(with_tasks.find("<tr><td>b.fits</td><td>20</td><td>\u2014</td></tr>"), std::string::npos);

  // Built by hand with few members, this also shows that the page copes with a report that lacks
  // most of the usual ones. The "fits" member of a file is what the extra column shows, through
  // the labels.
  Json test_report = Json{{"id", "r1"}, {"kind", "test"}, {"mode", "sample"}, {"status", "complete"}, {"check", Json::object()},
                          {"files", Json::array({Json{{"relative", "a.fits"}, {"size", 3}, {"digest", "d"}, {"fits", "complete"}}})}};
  const std::string recovery = render_html(test_report, {{"complete", "Complete"}});
  EXPECT_NE(recovery.find("<th>fits</th>"), std::string::npos);
  EXPECT_NE(recovery.find("<tr><th>mode</th><td>sample</td></tr>"), std::string::npos);
  EXPECT_NE(recovery.find("<tr><td>a.fits</td><td>3</td><td>Complete</td><td>d</td></tr>"), std::string::npos);
  EXPECT_NE(recovery.find("<pre>no_errors</pre>"), std::string::npos);
}

TEST_F(BackupReports, ExportNeverOverwritesAndJournalsEachAttempt) {
  save(RUN, payload());
  const Json report = load(RUN);
  const fs::path folder = root() / "exports";
  fs::create_directories(folder);
  // The extension is checked before anything is written, so the refused export leaves no file.
  EXPECT_EQ(refusal([&] { export_report(report, folder / "report.txt", {}); }), "unsupported backup report format");
  EXPECT_FALSE(fs::exists(folder / "report.txt"));

  // The upper-case extension shows that the format is chosen without regard to case, while the
  // file keeps the name it was given.
  const fs::path html = export_report(report, folder / "report.HTML", {});
  const std::string content = test::read_file(html);
  EXPECT_EQ(content, render_html(report, {}));
  std::vector<Json> lines = export_journal();
  // An export that succeeds writes three lines: a header that names the run and the destination,
  // one move and the end with its counts.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0]["run_kind"], "backup-report-export");
  EXPECT_EQ(lines[0]["root"], folder.string());
  EXPECT_EQ(lines[0]["run_id"], RUN);
  EXPECT_EQ(lines[0]["destination"], html.string());
  EXPECT_EQ(lines[1]["kind"], "move");
  EXPECT_EQ(lines[1]["source"], location(RUN).string());
  EXPECT_EQ(lines[1]["target"], html.string());
  EXPECT_EQ(lines[1]["operation"], "report_export");
  // The hash and the size are those of the exported page and not of the stored report named as its
  // source.
  EXPECT_EQ(lines[1]["file_hash"], sha256_hex(content));
  EXPECT_EQ(lines[1]["size_bytes"], content.size());
  EXPECT_EQ(lines[1]["at"], "");
  EXPECT_EQ(lines[2]["kind"], "end");
  EXPECT_EQ(lines[2]["moved"], 1);

  // The second export to the same path fails through the helper and leaves the first file.
  {
    // While this object lives, file work goes through the helper process. The scope has to close
    // before the plain reads below, which check the result independently of it.
    auto helper = backup_io::bounded(nullptr, nullptr,
                                     backup_io::Options{backup_io::TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}});
    // The error number must survive the trip from the helper process, so the caller sees 17 just
    // as it would for a local write.
    EXPECT_EQ(error_number([&] { export_report(report, html, {}); }), 17);
    // Proves that a helper process was really started; without this the test could pass on local
    // I/O alone.
    EXPECT_TRUE(helper.session().process() != nullptr);
    const fs::path json = export_report(report, folder / "report.json", {});
    EXPECT_EQ(parse_json(test::read_file(json)), report);
  }
  EXPECT_EQ(test::read_file(html), content);
  bool failure_seen = false;
  // All journals are searched, because the failed attempt is no longer the newest: the JSON export
  // came after it. Each attempt has a journal of its own.
  for (const fs::path& file : manifest::list_manifests(EXPORT_JOURNAL_KIND)) {
    const std::string text = test::read_file(file);
    if (text.find("\"kind\": \"failed\"") != std::string::npos) {
      failure_seen = true;
      EXPECT_NE(text.find("FileExistsError"), std::string::npos);
      EXPECT_NE(text.find("\"failed\": 1"), std::string::npos);
    }
  }
  EXPECT_TRUE(failure_seen);

  // A recovery report names the catalogue file as its source.
  manifest::Manifest journal = manifest::Manifest::create(root(), manifest::Manifest::Options{});
  // The session is begun but never finished, so the export also has to work for a recovery that
  // has no result yet.
  const std::string session =
      backup_history::begin(backup_history::RecoveryStart{RUN, "", "", "/restore", std::nullopt, 1}, journal);
  export_report(backup_history::report(session), folder / "recovery.json", {});
  bool named = false;
  for (const fs::path& file : manifest::list_manifests(EXPORT_JOURNAL_KIND)) {
    const std::string text = test::read_file(file);
    // The target followed by the operation picks out the move line of this export. Its source is
    // then compared in JSON form, so that a path with backslashes matches as well.
    if (text.find("recovery.json\", \"operation\"") != std::string::npos) {
      named = text.find("\"source\": " + json_text(engine->path().string())) != std::string::npos;
    }
  }
  EXPECT_TRUE(named);
}

TEST_F(BackupReports, AKilledPublicationLeavesTheOldReportOrTheNewOne) {
  save(RUN, Payload{}, true);
  const Json final_report = report_file(RUN, payload(), false);
  // The points follow the order of the steps: write a scratch file, sync it, publish it. Up to
  // "before publication" the interim report must survive whole, and after it the final one must be
  // in place.
  for (const char* point : {"before scratch write", "after scratch write", "after scratch sync", "before publication",
                            "after publication"}) {
    SCOPED_TRACE(point);
    {
      auto helper = backup_io::bounded(nullptr, nullptr, backup_io::Options{backup_io::TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}});
      // The caller gets an error at every point, even after publication. An error therefore does
      // not tell whether the new report is there; only reading it does.
      EXPECT_THROW(backup_io::atomic_json(location(RUN), final_report), Error);
    }
    records.clear();
    const Json shown = load(RUN);
    // No warning means that load() found a complete report. A half-written file would fail to
    // parse and be logged.
    EXPECT_FALSE(warned());
    const bool replaced = std::string(point) == "after publication";
    // The number of files tells the two reports apart: the interim one has none, the final one
    // two.
    EXPECT_EQ(shown["files"].size(), replaced ? 2U : 0U);
    if (replaced) save(RUN, Payload{}, true);
  }
}

TEST_F(BackupReports, AFinishedTaskOpensItsReportThroughTheRuntime) {
  save(RUN, payload());
  manifest::Manifest journal = manifest::Manifest::create(root(), manifest::Manifest::Options{});
  const std::string session =
      backup_history::begin(backup_history::RecoveryStart{RUN, "", "", "/restore", std::nullopt, 1}, journal);
  // The loaders must be in place before the controller is asked for a report, since it opens
  // reports only through them.
  install_report_loaders();
  QPointer<task_controller::TaskController> runtime = new task_controller::TaskController(engine);
  std::vector<std::pair<int64_t, std::any>> loaded;
  QObject::connect(runtime.data(), &task_controller::TaskController::report_loaded,
                   [&](int64_t request, const std::any& report, const std::string& error) {
                     EXPECT_EQ(error, "");
                     loaded.emplace_back(request, report);
                   });
  ASSERT_TRUE(test::wait_until([&] { return runtime->is_ready(); }));
  // The text before the colon chooses the kind of report, the rest is its identifier. The request
  // number comes back with the answer.
  runtime->load_report(1, "backup-run:" + RUN);
  runtime->load_report(2, "recovery-run:" + session);
  ASSERT_TRUE(test::wait_until([&] { return loaded.size() == 2; }));
  // The two answers may arrive in either order. Sorting by request number makes the first element
  // the backup report; only the number is compared, because std::any has no order.
  std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const Json backup = std::any_cast<Json>(loaded[0].second);
  EXPECT_EQ(backup["format"], "corvane-backup-report-v1");
  EXPECT_EQ(backup["files"].size(), 2U);
  const Json recovery = std::any_cast<Json>(loaded[1].second);
  EXPECT_EQ(recovery["format"], "corvane-recovery-report-v1");
  EXPECT_EQ(recovery["id"], session);
  // The controller has to be drained to CLOSED before it is deleted, so that no work is still
  // running on it.
  EXPECT_EQ(runtime->drain(test::WAIT_MS).state, task_controller::DrainState::CLOSED);
  delete runtime.data();
  // The loader is set on the class and not on one controller, so it would outlast this test if it
  // were not cleared.
  task_controller::TaskController::set_report_loader({});
}
