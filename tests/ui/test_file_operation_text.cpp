// The sentences built from a run's summary and a check's report, and the duplicate cleanup's
// recorded refusals they read back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "domain/fileops/file_operations.hpp"
#include "domain/tidying/duplicate_issues.hpp"
#include "platform/fs.hpp"
#include "ui/fileops/file_operation_text.hpp"

using namespace corvane;
using namespace corvane::ui::fileops;
using reconcile::Finding;
using run_summary::Problem;
using run_summary::RunSummary;

namespace {

// The target is the same for each caller because the not-moved sentence names only the source. The
// last field marks the problem as settled; a test that needs an unsettled one changes the returned
// value afterwards.
Problem failed(std::string source, std::string error = "", std::string role = "primary") {
  return {"not-moved", std::move(role), std::move(source), "/a/x.fits", std::move(error), true};
}

// The target is derived from the last path component: for "/s/4" the last slash is at index 2, so
// the rest is "4" and the target "/t/4". It is read from out.source, since the parameter has
// already been moved from. A source without a slash would be used whole, because npos + 1 wraps to
// 0.
Finding finding(std::string source, bool fresh, std::string state = "both-present") {
  Finding out;
  out.source = std::move(source);
  out.target = "/t/" + out.source.substr(out.source.rfind('/') + 1);
  out.state = std::move(state);
  out.fresh = fresh;
  return out;
}

// This has the shape in which a run record keeps a duplicate refusal: the error type, a colon and
// a JSON object. The message "m" turns up in none of the expected texts, so a sentence that
// matches them must come from the code and the path.
const std::string RECORDED =
    "CopyUnconfirmedError: {\"code\": \"duplicate_surplus_changed\", \"path\": \"/d/b.fits\", \"message\": \"m\"}";

}  // namespace

// Each case starts from one moved file and adds a single kind of trouble, so a failure points to
// the sentence of that condition. Singular and plural forms are covered by mixing counts of 1 with
// larger ones.
TEST(FileOperationText, RunMessagesSaySentenceByConditionInTheRightNumber) {
  struct Case {
    RunSummary summary;
    const char* message;
    bool attention;
  };
  RunSummary one;
  one.files_moved = 1;
  RunSummary undecided = one;
  undecided.unresolved = 1;
  // Open operations include the pending ones: 3 open less 1 pending leaves 2 files that need a
  // decision, and the pending one is told separately as a catalogue entry still to be updated.
  RunSummary open = one;
  open.open_ops = 3;
  open.pending = 1;
  // The failed count covers the interrupted files too. Of 4 failures, the 3 interrupted problems
  // added below get their own sentence about the unfinished plan, which leaves 4 - 3 = 1 for
  // "could not be moved".
  RunSummary broken = one;
  broken.failed = 4;
  for (int i = 0; i < 3; ++i) {
    broken.problems.push_back({"interrupted", "primary", "/s/" + std::to_string(i), "/t", "Interrupted: x", true});
  }
  broken.problems.push_back(failed("/s/3"));
  // A stop reason is appended as it stands, after the sentence on partly moved frames, and does
  // not replace the other sentences.
  RunSummary stopped = one;
  stopped.partial = 2;
  stopped.stopped = "ValueError: stop here";
  const Case cases[] = {
      {one, "1 file moved. Recorded in organise-1.jsonl.", false},
      {undecided,
       "1 file moved. Recorded in organise-1.jsonl. 1 file still needs a decision: 'Check unfinished runs' shows "
       "where it is and what to do.",
       true},
      {open,
       "1 file moved. Recorded in organise-1.jsonl. 2 files still need a decision: 'Check unfinished runs' shows "
       "where they are and what to do. The catalogue could not be updated for 1 moved file; CORVANE brings it in "
       "line when it can (at start and before the next run).",
       true},
      {broken,
       "1 file moved. Recorded in organise-1.jsonl. 1 could not be moved; that file names each one and why. The run "
       "was interrupted before it finished its plan: 3 files were not moved and are still where they were. Plan the "
       "task again to continue.",
       true},
      {stopped,
       "1 file moved. Recorded in organise-1.jsonl. 2 frames moved, but not every companion file with them; "
       "organise-1.jsonl names each one. The run stopped early: ValueError: stop here",
       true},
  };
  // The expected message is printed with a wrong attention flag, because a bare true or false
  // would not tell which case failed.
  for (const Case& c : cases) {
    EXPECT_EQ(run_message(c.summary, "organise-1.jsonl"), c.message);
    EXPECT_EQ(needs_attention(c.summary), c.attention) << c.message;
  }
  // Plain failed moves need no attention; a refused duplicate copy does.
  RunSummary plain = one;
  plain.failed = 1;
  // An ordinary error text is enough to show that neither the failed count nor the presence of a
  // problem raises attention by itself.
  plain.problems.push_back(failed("/s/a.fits", "FileExistsError: taken"));
  EXPECT_FALSE(needs_attention(plain));
  // Only the problem list grows here while the failed count stays at 1, so the change to true has
  // to come from the recorded refusal in the error text.
  plain.problems.push_back(failed("/s/b.fits", RECORDED));
  EXPECT_TRUE(needs_attention(plain));
}

// state_text gives the bare sentence for a state; problem_text builds on it, adding a prefix for
// companion files and the reason in brackets. The first block pins the sentences on which the
// later expectations rest.
TEST(FileOperationText, ProblemsAreWordedWithWhereTheFileIsAndWhy) {
  EXPECT_EQ(state_text("interrupted", "/s/a", "/t/a"),
            "/s/a was not moved: the run ended first. It is still where it was.");
  EXPECT_EQ(state_text("not-moved", "/s/a", "/t/a"), "/s/a was not moved and is still where it was.");
  EXPECT_EQ(state_text("failed", "/s/a", "/t/a"), "/s/a could not be moved to /t/a.");
  EXPECT_EQ(state_text("in-flight", "/s/a", "/t/a"),
            "The run ended while /s/a was being moved. Use 'Check unfinished runs' to find out where the file is.");
  // A path holding a placeholder is never filled again.
  EXPECT_EQ(state_text("failed", "/s/{target}", "/t/a"), "/s/{target} could not be moved to /t/a.");

  EXPECT_EQ(problem_text(failed("/s/a.xml", "OSError: [Errno 5] Input/output error", "companion")),
            "Companion file: /s/a.xml was not moved and is still where it was. (OSError: [Errno 5] Input/output "
            "error)");
  // For a recorded refusal the brackets hold a readable sentence with the path from the JSON,
  // /d/b.fits, and not the raw record. That path is the surplus file's and can differ from the
  // problem's own source, which opens the sentence.
  EXPECT_EQ(problem_text(failed("/s/b.fits", RECORDED)),
            "/s/b.fits was not moved and is still where it was. (the surplus file at /d/b.fits no longer matches the "
            "saved full hash; scan the files and review the plan again)");
  // A system refusal gets a sentence of its own beside the system's text.
  const struct {
    const char* error;
    const char* sentence;
  } refusals[] = {
      {"PermissionError: [Errno 13] Permission denied: '/t/d.fits'",
       "The system did not allow CORVANE to write there (permission denied)."},
      {"OSError: [Errno 30] Read-only file system: '/t/d.fits'", "The drive is read-only."},
      {"OSError: [Errno 28] No space left on device: '/t/d.fits'", "The disk is full."},
      {"FileNotFoundError: [Errno 2] No such file or directory: '/s/d.fits'",
       "The file or a folder on its way was not found."},
  };
  // The two-argument arg() fills both places in one pass, so a percent sign in the first text
  // could not be taken for a placeholder. The system's text must stay complete in brackets after
  // the added sentence.
  for (const auto& r : refusals) {
    EXPECT_EQ(problem_text(failed("/s/d.fits", r.error)),
              QStringLiteral("/s/d.fits was not moved and is still where it was. %1 (%2)")
                  .arg(QString::fromUtf8(r.sentence), QString::fromUtf8(r.error)));
  }
  // While a problem is unsettled its error is left out of the text; -1 means that the bracketed
  // reason was not found.
  Problem open = failed("/s/c.fits", "SomeError: x");
  open.state = "both-present";
  open.settled = false;
  EXPECT_EQ(problem_text(open).indexOf("(SomeError"), -1);

  // Five problems are written out and the rest are counted: 7 - 5 = 2 more, which makes 6
  // paragraphs separated by blank lines. These problems have an empty error, so no empty brackets
  // may follow the sentence.
  RunSummary seven;
  for (int i = 0; i < 7; ++i) seven.problems.push_back(failed("/s/" + std::to_string(i)));
  const QStringList paragraphs = details(seven).split(QStringLiteral("\n\n"));
  // The size has to be asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(paragraphs.size(), 6);
  EXPECT_EQ(paragraphs[4], "/s/4 was not moved and is still where it was.");
  EXPECT_EQ(paragraphs[5], "… and 2 more. They are listed in the run records.");
}

TEST(FileOperationText, ReportsOfAPass) {
  reconcile::Report report;
  // With nothing to tell, the result is an empty optional and not an empty string, so a caller can
  // decide whether to show a notice at all.
  EXPECT_FALSE(settled_message(report));
  // Resolved findings are counted by state, "moved" and "not-moved" in separate sentences. Files
  // never attempted come next, and the error that ended the check comes last.
  report.resolved.push_back(finding("/s/a", true, "moved"));
  report.resolved.push_back(finding("/s/b", true, "not-moved"));
  report.not_attempted = 2;
  report.error = "OSError: gone";
  EXPECT_EQ(settled_message(report),
            "1 file that an interrupted run had already moved was found and recorded; the catalogue now points to "
            "it. 1 file that an interrupted run had not yet moved was confirmed in place. 2 files that an "
            "interrupted run had planned were never moved; they are still where they were. Checking earlier runs "
            "stopped: OSError: gone");
  // The findings, the count and the error are still in the report, yet busy takes precedence over
  // all of them and yields just the one sentence.
  report.busy = true;
  EXPECT_EQ(settled_message(report), "Another file operation is running; interrupted runs are checked afterwards.");

  reconcile::Report open;
  // Only findings 4 and 7 are fresh. They must move to the front in their own order, followed by
  // the others from 0 upwards, so paragraph 2 is about /s/0.
  for (int i = 0; i < 10; ++i) open.open.push_back(finding("/s/" + std::to_string(i), i == 4 || i == 7));
  const QStringList paragraphs = attention_text(open).split(QStringLiteral("\n\n"));
  // Eight findings are written out and one closing line counts the rest: 10 - 8 = 2 more, which
  // gives 9 paragraphs.
  ASSERT_EQ(paragraphs.size(), 9);
  EXPECT_TRUE(paragraphs[0].startsWith("Both /s/4 and /t/4 exist")) << paragraphs[0].toStdString();
  EXPECT_TRUE(paragraphs[1].startsWith("Both /s/7 and"));
  EXPECT_TRUE(paragraphs[2].startsWith("Both /s/0 and"));
  EXPECT_EQ(paragraphs[8], "… and 2 more. They are listed in the run records.");
}

// A settled stacking output says what was recorded, removed and never written, in its own words
// rather than those of a move.
TEST(FileOperationText, ReportsOfASettledOutput) {
  reconcile::Report report;
  report.copies_recorded = 1;
  report.copies_removed = 2;
  report.copies_not_written = 3;
  // The copy counters alone must make the report count as changed, as it holds no resolved finding
  // here.
  EXPECT_TRUE(report.changed());
  EXPECT_EQ(settled_message(report),
            "1 file that an interrupted stacking output had already written was found and recorded with that "
            "output. 2 files that an interrupted stacking output had written could not be recorded and were removed "
            "again. 3 files of an interrupted stacking output were not written; check the output again to write "
            "them.");
}

TEST(FileOperationText, ErrorsBeforeTheFirstFile) {
  // describe_error takes a different path for each of the three errors here: a fixed sentence for
  // the busy case, the bare message for a plain ValueError, and for a coded refusal a sentence
  // with its path filled in.
  EXPECT_EQ(describe_error(file_operations::FileOperationsBusy()),
            "Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, "
            "then try again.");
  EXPECT_EQ(describe_error(ValueError("plain")), "plain");
  // The two escaped bytes are one UTF-8 letter, é, so the path has to be decoded as UTF-8 on its
  // way into the sentence.
  const duplicate_issues::CopyUnconfirmedError refused(
      duplicate_issues::issue(destination::DUPLICATE_LAST_NAME, "/d/\xC3\xA9.fits"));
  EXPECT_EQ(describe_error(refused),
            "the copy to keep at /d/\xC3\xA9.fits has no name distinct from the surplus file; nothing can be cleared out");
}

TEST(DuplicateIssues, RecordedRefusalsAreReadBackOnlyInTheirOwnShape) {
  const duplicate_issues::CopyUnconfirmedError refused(
      duplicate_issues::issue(destination::DUPLICATE_SURPLUS_CHANGED, "/d/\xC3\xA9.fits"));
  const std::string message = refused.message();
  EXPECT_EQ(message,
            "{\"code\": \"duplicate_surplus_changed\", \"path\": \"/d/\\u00e9.fits\", \"message\": \"the surplus file at "
            "/d/\\u00e9.fits no longer matches the saved full hash; scan the files and review the plan again\"}");
  // This closes the circle: recorded_text puts the error type in front of the JSON, and
  // recorded_issue has to return the same code and the path as its original UTF-8 bytes.
  const auto issue = duplicate_issues::recorded_issue(recorded_text(refused));
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code(), "duplicate_surplus_changed");
  EXPECT_EQ(issue->value("path")->str(), "/d/\xC3\xA9.fits");
  // Each text breaks one condition: an unrelated code, a path that is a number, JSON cut off
  // before its closing brace, a missing message, another error type in front, and an array in
  // place of an object. All must give no issue, without throwing.
  for (const std::string& text : {
           std::string("CopyUnconfirmedError: {\"code\": \"no_space\", \"path\": \"/d\", \"message\": \"m\"}"),
           std::string("CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": 7, \"message\": \"m\"}"),
           std::string("CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": \"/d\""),
           std::string("CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": \"/d\"}"),
           std::string("OSError: {\"code\": \"duplicate_last_name\", \"path\": \"/d\", \"message\": \"m\"}"),
           std::string("CopyUnconfirmedError: [1, 2]"),
       }) {
    EXPECT_FALSE(duplicate_issues::recorded_issue(text)) << text;
  }
}

TEST(FileOperationText, GermanWording) {
  QTranslator german;
  // The translation is loaded from the installed data directory, so the test depends on
  // corvane_de.qm being there. A failed load ends the test before the translator is installed.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The translator applies to the whole application, so the texts are collected first and compared
  // only after its removal. Nothing between installing and removing it may return early.
  QCoreApplication::installTranslator(&german);
  RunSummary summary;
  // Counts of 3 and 1 in one message make the translation use both its plural form, "3 Dateien",
  // and its singular form, "1 Datei".
  summary.files_moved = 3;
  summary.unresolved = 1;
  const QString message = run_message(summary, "organise-1.jsonl");
  reconcile::Report busy;
  busy.busy = true;
  const std::optional<QString> notice = settled_message(busy);
  const QString state = state_text("not-moved", "/s/a", "/t/a");
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(message,
            "3 Dateien verschoben. Festgehalten in organise-1.jsonl. Über 1 Datei muss noch entschieden werden: "
            "„Unfertige Läufe prüfen“ zeigt, wo sie liegt und was zu tun ist.");
  EXPECT_EQ(notice, "Ein anderer Dateivorgang läuft; unterbrochene Läufe werden danach geprüft.");
  EXPECT_EQ(state, "/s/a wurde nicht verschoben und liegt noch an seinem Platz.");
}
