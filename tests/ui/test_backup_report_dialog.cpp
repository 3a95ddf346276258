/*
 * Opens BackupReportDialog on JSON reports built in memory and checks the texts, chips, file
 * table, diagnostics and export it derives from them. Two builders give a complete backup report
 * and a recovery or test report, and a test then alters or erases single members to reach one
 * state. No database is filled here, as the dialog gets the report through its constructor.
 * Exporting takes two steps: the dialog asks for a file name and emits a signal, and the connected
 * handler does the writing. SaveAnswer stands in for the user at the file chooser.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTest>

#include "domain/backup/records/reports.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using corvane::ui::backup::ADVICE_KEYS;
using corvane::ui::backup::BackupReportDialog;
using corvane::ui::backup::local_time;
using corvane::ui::backup::report_advice;

namespace {

// 32 characters long, so the export tests can show that the proposed file name takes just the
// first twelve, 0123456789ab.
constexpr const char* ID = "0123456789abcdef0123456789abcdef";

Json files(int count, bool fits = false) {
  Json out = Json::array();
  for (int i = 0; i < count; ++i) {
    Json file = {{"relative", "M31/Light_" + std::to_string(i) + ".fits"},
                 {"size", 1048576 + i},
                 {"digest", std::string(64, "0123456789abcdef"[i % 16])}};
    // The remainder is 3 for files 3, 10, 17 and so on. A list of two or three files therefore has
    // no failed entry, while the gallery's twelve have two. Without `fits` the member is absent,
    // not empty.
    if (fits) file["fits"] = i % 7 == 3 ? "failed" : "passed";
    out.push_back(file);
  }
  return out;
}

// A complete backup with no errors. Only the file count and the file list follow `count`; the size
// stays 3221225472 bytes, which is 3 × 1024³ and reads as 3.0 GB, and the copied files stay at 2.
// Tests that need another state change the returned value.
Json backup_report(int count = 3) {
  return Json{{"format", backup_reports::FORMAT},
              {"id", ID},
              {"name", "Archive → Offsite drive"},
              {"root", "/media/offsite/Backups"},
              {"started_at", "2024-11-02T21:14:03+00:00"},
              {"finished_at", "2024-11-02T21:40:55+00:00"},
              {"status", "complete"},
              {"file_count", count},
              {"size_bytes", 3221225472},
              {"copied_files", 2},
              {"error", nullptr},
              {"check", {{"at", "2024-11-03T08:00:00+00:00"}, {"status", "complete"}, {"error", nullptr}}},
              {"retry_of", nullptr},
              {"skipped", Json::array()},
              {"skipped_total", 0},
              {"session",
               {{"tasks",
                 {{{"key", "source"}, {"total", 3}, {"unit", "files"}, {"done", 3}, {"status", "complete"}, {"seconds", 4.2}},
                  {{"key", "copy"}, {"total", 3221225472}, {"unit", "bytes"}, {"done", 3221225472}, {"status", "complete"},
                   {"seconds", 1500.0}},
                  {{"key", "verify"}, {"total", 3}, {"unit", "files"}, {"done", 3}, {"status", "complete"}, {"seconds", 80.5}}}},
                {"active", ""},
                {"name", ""},
                {"elapsed", 1612.0},
                {"state", "complete"}}},
              {"files", files(count)},
              {"errors", Json::array()}};
}

// Serves real recoveries and recovery tests alike: `kind` picks the mode and decides whether the
// files carry a FITS result. Copied and reused files add up to `count`, so 3 gives 2 + 1. The
// stored size is 3 MB whatever the count.
Json recovery_report(const std::string& kind, const std::string& status, int count = 3) {
  return Json{{"format", "corvane-recovery-report-v1"},
              {"id", "fedcba9876543210fedcba9876543210"},
              {"kind", kind},
              {"name", "Archive → Offsite drive"},
              {"root", "/home/astro/Recovered 2024"},
              {"destination", "/home/astro/Recovered 2024"},
              {"mode", kind == "test" ? "sample" : "selected"},
              {"status", status},
              {"started_at", "2024-11-04T19:00:00+00:00"},
              {"finished_at", "2024-11-04T19:12:30+00:00"},
              {"selected_files", count},
              {"total_files", 1200},
              {"copied_files", count - 1},
              {"reused_files", 1},
              {"fits_files", count},
              {"catalogue_status", "complete"},
              {"file_count", count},
              {"size_bytes", 3 * 1048576},
              {"error", nullptr},
              {"check", Json::object()},
              {"files", files(count, kind == "test")}};
}

// Reads the columns in order, so a comparison with a list also catches a column too many or out of
// place.
QStringList headers(const QTreeWidget& tree) {
  QStringList out;
  for (int i = 0; i < tree.columnCount(); ++i) out.append(tree.headerItem()->text(i));
  return out;
}

// Takes labels from the whole dialog, including those on tabs that are not open, so tests need not
// switch tabs to find a line.
QStringList card_texts(const BackupReportDialog& dialog) {
  QStringList out;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) out.append(label->text());
  return out;
}

// Answers the next save dialog with `file` (an empty text rejects it) and keeps what it proposed.
struct SaveAnswer {
  // The installed function keeps a pointer to this object and writes the captured texts into it.
  // The object must therefore stay in place until its destructor puts the previous answerer back.
  explicit SaveAnswer(QString file) {
    previous = ui::kit::set_dialog_answerer([this, file](QDialog& dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(&dialog);
      // A dialog of another kind is reported as not handled, and the captured texts stay empty.
      if (!chooser) return false;
      // What the dialog proposed is read before it is answered, since selecting a file would
      // replace the proposed name.
      title = chooser->windowTitle();
      proposed = QFileInfo(chooser->selectedFiles().value(0)).fileName();
      filters = chooser->nameFilters();
      if (file.isEmpty()) {
        chooser->reject();
      } else {
        chooser->selectFile(file);
        // QFileDialog makes accept() protected while QDialog has it public, so the call goes
        // through the base type. It is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(chooser)->accept();
      }
      return true;
    });
  }
  // Answerers nest: restoring the earlier one lets one test use several in a row.
  ~SaveAnswer() { ui::kit::set_dialog_answerer(previous); }
  ui::kit::DialogAnswerer previous;
  QString title;
  QString proposed;
  QStringList filters;
};

}  // namespace

using ReportDialog = test::KitTest;

// Ties the key list to the texts from both ends. Equal sizes plus a text for each listed key leave
// no room for an extra entry, and an unknown code or no code at all gives no advice.
TEST(ReportAdvice, EveryKeyHasItsTextAndNothingElseHasOne) {
  EXPECT_EQ(std::size(ADVICE_KEYS), 8u);
  EXPECT_EQ(ADVICE_KEYS[0], "timeout");
  EXPECT_EQ(ADVICE_KEYS[7], "failed");
  EXPECT_EQ(report_advice(std::string("space")),
            QString("The destination ran out of space. Free space before retrying."));
  EXPECT_EQ(report_advice(std::string("stopped")),
            QString("This run was stopped. Retry backup reuses the files that are already verified."));
  EXPECT_EQ(report_advice(std::string("busy")), std::nullopt);
  EXPECT_EQ(report_advice(std::nullopt), std::nullopt);
  const auto advice = BackupReportDialog::advice();
  EXPECT_EQ(advice.size(), 8u);
  for (std::string_view key : ADVICE_KEYS) EXPECT_FALSE(advice.at(std::string(key)).isEmpty()) << key;
}

// A null and an empty time both become a dash, and text that is not a time passes through
// unchanged. The last case is compared with the domain function instead of a typed-out string, so
// it holds just that the two agree.
TEST(ReportLocalTime, EmptyUnreadableAndStoredTimes) {
  EXPECT_EQ(local_time(nullptr), "—");
  EXPECT_EQ(local_time(""), "—");
  EXPECT_EQ(local_time("last Tuesday"), "last Tuesday");
  EXPECT_EQ(local_time("2024-11-02T21:14:03+00:00").toStdString(),
            quantities::local_time(std::string("2024-11-02T21:14:03+00:00"), true));
}

TEST_F(ReportDialog, BackupReportShowsSavedFilesWithoutTestLines) {
  BackupReportDialog dialog(backup_report());
  EXPECT_EQ(dialog.windowTitle(), "Backup session report");
  EXPECT_EQ(dialog.headline->text(), "Archive → Offsite drive");
  EXPECT_EQ(dialog.chip->text(), "Complete");
  EXPECT_EQ(dialog.chip->property("chip").toString(), "good");
  EXPECT_EQ(dialog.destination->text(), "Backup destination: /media/offsite/Backups");
  // A complete backup has nothing to advise, and the hint label is then not created at all. Code
  // that reads `hint` has to check the pointer first.
  EXPECT_EQ(dialog.hint, nullptr);
  EXPECT_EQ(dialog.tabs->tabText(2), "Saved files");
  EXPECT_EQ(headers(*dialog.files), QStringList({"File", "Size", "SHA-256"}));
  EXPECT_EQ(dialog.files->header()->sectionSize(0), 470);
  EXPECT_EQ(dialog.files->textElideMode(), Qt::ElideMiddle);
  const QStringList texts = card_texts(dialog);
  EXPECT_TRUE(texts.contains("3 saved files · 2 newly copied · 3.0 GB")) << texts.join(" | ").toStdString();
  // Lines about FITS reads and about "x of y saved files" describe a recovery test's scope. They
  // must not slip into a backup report, which has no such selection.
  for (const QString& text : texts) {
    EXPECT_FALSE(text.startsWith("FITS files read")) << text.toStdString();
    EXPECT_FALSE(text.contains("saved files ·") && text.contains(" of ")) << text.toStdString();
  }
  EXPECT_EQ(dialog.files->topLevelItem(0)->text(1), "1.0 MB");
  // The first line holds the latest integrity check and the second is blank, so the errors start
  // at index 2.
  EXPECT_EQ(dialog.diagnostics->toPlainText().split('\n').value(2), "No recorded errors.");
}

// Runs one dialog per state and checks chip text, tone and hint together. A status without a known
// name is shown as it is, in the neutral tone.
TEST_F(ReportDialog, StatesAndHints) {
  struct Case {
    Json report;
    QString chip;
    QString tone;
    QString hint;  // empty: no hint
  };
  Json failed_timeout = backup_report();
  failed_timeout["status"] = "failed";
  failed_timeout["error"] = "FileAccessTimeout: no answer from /media/offsite";
  // Copied from the timeout case on purpose, so the error is still there. The cleanup hint must
  // win over the timeout advice that the same error gave a moment ago.
  Json purging = failed_timeout;
  purging["status"] = "purging";
  Json incomplete = backup_report();
  incomplete["status"] = "incomplete";
  const QString cleanup =
      "This version entered permanent cleanup. Deleted files cannot be restored. This report documents the original "
      "backup session.";
  const Case cases[] = {
      {failed_timeout, "Failed", "danger", "The drive did not respond in time. Check its connection before retrying."},
      {purging, "Cleanup interrupted", "neutral", cleanup},
      {incomplete, "Incomplete", "warning",
       "Some files could not be read and were left out on request. Reconnect the drive and use Retry backup to add "
       "them."},
      {recovery_report("recovery", "stopped"), "Stopped", "warning",
       "This recovery was stopped. Completed files and the recorded evidence are retained."},
      {recovery_report("recovery", "running"), "Interrupted", "neutral", ""},
      {recovery_report("test", "mystery"), "mystery", "neutral", ""},
  };
  for (const Case& c : cases) {
    BackupReportDialog dialog(c.report);
    const std::string name = c.chip.toStdString();
    EXPECT_EQ(dialog.chip->text(), c.chip) << name;
    EXPECT_EQ(dialog.chip->property("chip").toString(), c.tone) << name;
    // A missing hint label is read as an empty text, so the empty expectation in the last two
    // cases covers a null pointer.
    EXPECT_EQ(dialog.hint ? dialog.hint->text() : QString(), c.hint) << name;
  }
}

// Removes members from the second file to show how a table row copes with gaps, while the first
// file stays whole for comparison.
TEST_F(ReportDialog, RecoveryTestShowsItsScopeChecksAndFitsColumn) {
  Json report = recovery_report("test", "complete", 2);
  // A missing FITS result shows a dash and a missing size 0 B. The total still reads 3.0 MB,
  // because it comes from the report's own size and not from adding up the files.
  report["files"][1].erase("fits");
  report["files"][1].erase("size");
  report["started_at"] = "yesterday evening";
  BackupReportDialog dialog(report);
  EXPECT_EQ(dialog.windowTitle(), "Recovery test report");
  EXPECT_EQ(dialog.destination->text(), "Recovery destination: /home/astro/Recovered 2024");
  EXPECT_EQ(dialog.tabs->tabText(2), "Recovered files");
  EXPECT_EQ(headers(*dialog.files), QStringList({"File", "Size", "FITS read", "SHA-256"}));
  const QStringList texts = card_texts(dialog);
  for (const QString& line : {QString("Sample · 2 of 1200 saved files"), QString("FITS files read: 2 · Catalogue: Complete"),
                              QString("The result covers this selection only. Recovered test files are retained."),
                              QString("2 recovered files · 1 newly copied · 3.0 MB")}) {
    EXPECT_TRUE(texts.contains(line)) << line.toStdString();
  }
  // Only the start of the line is compared: the unreadable time is passed through as it stands,
  // while the finish time after it is formatted by the dialog.
  EXPECT_TRUE(std::ranges::any_of(texts, [](const QString& t) { return t.startsWith("Started: yesterday evening · "); }));
  EXPECT_EQ(dialog.files->topLevelItem(0)->text(2), "Passed");
  EXPECT_EQ(dialog.files->topLevelItem(1)->text(1), "0 B");
  EXPECT_EQ(dialog.files->topLevelItem(1)->text(2), "—");

  // The report of an ordinary recovery holds a FITS count too, yet its table has no FITS column.
  // The kind decides, not the presence of the number.
  BackupReportDialog recovery(recovery_report("recovery", "complete"));
  EXPECT_EQ(recovery.windowTitle(), "Recovery session report");
  EXPECT_EQ(headers(*recovery.files), QStringList({"File", "Size", "SHA-256"}));
}

TEST_F(ReportDialog, AReportFromElsewhereWithMembersMissingStillOpens) {
  // The extra braces make "files" an array with one object. The null check matters as well: the
  // dialog must cope with a member that is present but not an object.
  const Json sparse = {{"id", "abc"}, {"files", {{{"relative", "only.fits"}}}}, {"check", nullptr}};
  BackupReportDialog dialog(sparse);
  // Without a kind or a format the report is treated as a backup.
  EXPECT_EQ(dialog.windowTitle(), "Backup session report");
  EXPECT_EQ(dialog.files->topLevelItemCount(), 1);
  EXPECT_EQ(dialog.files->topLevelItem(0)->text(1), "0 B");
  EXPECT_TRUE(card_texts(dialog).contains("Started: — · Finished: —"));
  EXPECT_TRUE(card_texts(dialog).contains("This session has no recorded task timings."));
  EXPECT_EQ(dialog.diagnostics->toPlainText(), "Latest integrity check: — · —\n\nNo recorded errors.");

  // The barest input, an object without members, must still give an empty table and a caption with
  // zeros.
  BackupReportDialog empty(Json::object());
  EXPECT_EQ(empty.files->topLevelItemCount(), 0);
  EXPECT_EQ(empty.files_caption->text(), "Showing 0 of 0 matching files. Exports contain the full report.");
}

// The status, the integrity check and the error list all report trouble at once, which shows the
// order of the diagnostics and which hint comes out on top.
TEST_F(ReportDialog, DiagnosticsListDistinctErrorsAndLeftOutFiles) {
  Json report = backup_report();
  report["status"] = "incomplete";
  report["error"] = "OSError: [Errno 5] Input/output error: '/archive/a.fits'";
  report["check"] = {{"at", nullptr}, {"status", "failed"}, {"error", "digest mismatch"}};
  // Two of the three entries repeat the run's error and the check's error. The text lists the
  // run's error first, then the check's, then what is new, with each message once. The tags in the
  // last one have to come out as plain characters.
  report["errors"] = {"digest mismatch", "OSError: [Errno 5] Input/output error: '/archive/a.fits'", "<b>late</b>"};
  report["skipped"] = {"/archive/a.fits", "/archive/b.fits"};
  // Larger than the two paths listed, so the heading's 7 can come only from this total and not
  // from the length of the list.
  report["skipped_total"] = 7;
  BackupReportDialog dialog(report);
  EXPECT_EQ(dialog.diagnostics->toPlainText(),
            "Latest integrity check: — · Failed\n\n"
            "OSError: [Errno 5] Input/output error: '/archive/a.fits'\ndigest mismatch\n<b>late</b>\n\n"
            "Files left out of this version (7):\n/archive/a.fits\n/archive/b.fits");
  EXPECT_TRUE(dialog.diagnostics->isReadOnly());
  // The report is also incomplete, but the failed integrity check takes precedence in the hint.
  EXPECT_EQ(dialog.hint->text(), "The latest integrity check found a problem. Review the diagnostics before recovery.");
}

// Follows 600 files through the table, the filter and the export. The table stops at 500 rows,
// while the caption counts the matches in the whole report.
TEST_F(ReportDialog, FileListShowsFiveHundredAndTheExportHoldsEveryFile) {
  BackupReportDialog dialog(backup_report(600));
  EXPECT_EQ(dialog.files->topLevelItemCount(), 500);
  EXPECT_EQ(dialog.files_caption->text(), "Showing 500 of 600 matching files. Exports contain the full report.");

  dialog.filter->setText("LIGHT_59");  // case-folded: Light_59 and Light_590 … Light_599
  // Files 590 to 599 lie beyond the first 500 rows, so 11 matches show that the filter searches
  // the report and not the rows on display.
  EXPECT_EQ(dialog.files->topLevelItemCount(), 11);
  EXPECT_EQ(dialog.files_caption->text(), "Showing 11 of 11 matching files. Exports contain the full report.");
  // This filter stays set during the export below. The written file still has 600 entries although
  // the table is empty, so filtering must not narrow the exported report.
  dialog.filter->setText("no such frame");
  EXPECT_EQ(dialog.files->topLevelItemCount(), 0);

  const std::filesystem::path target = data_dir() / "exports" / "report.json";
  std::filesystem::create_directories(target.parent_path());
  int requests = 0;
  // The dialog writes nothing itself. It hands over the report, the translated labels and the
  // chosen name, and the handler here does the export, counting the calls.
  QObject::connect(&dialog, &BackupReportDialog::export_requested,
                   [&](const Json& report, const backup_reports::Labels& labels, const QString& filename) {
                     ++requests;
                     EXPECT_EQ(labels.at("title"), "Backup session report");
                     EXPECT_EQ(labels.at("file_count"), "Saved files");
                     EXPECT_EQ(labels.at("copy"), "Copy new data");
                     EXPECT_EQ(labels.at("running"), "Interrupted");
                     backup_reports::export_report(report, filename.toStdString(), labels);
                   });
  {
    // The inner block ends this answerer's life before the next one is installed, so the two are
    // restored in the right order.
    SaveAnswer answer(QString::fromStdString(target.string()));
    dialog.export_json->click();
    EXPECT_EQ(answer.title, "Export reviewed session report");
    EXPECT_EQ(answer.proposed, "CORVANE-backup-0123456789ab.json");
    EXPECT_EQ(answer.filters, QStringList{"JSON (*.json)"});
  }
  ASSERT_EQ(requests, 1);
  EXPECT_EQ(parse_json(test::read_file(target))["files"].size(), 600u);

  // An empty name rejects the chooser. The name and filter were still proposed, but no request may
  // follow, so the count stays at 1.
  SaveAnswer declined{QString()};
  dialog.export_html->click();
  EXPECT_EQ(declined.proposed, "CORVANE-backup-0123456789ab.html");
  EXPECT_EQ(declined.filters, QStringList{"HTML (*.html)"});
  EXPECT_EQ(requests, 1);
}

// The same label keys serve both report types; the kind changes what the title, the root and the
// files are called in the export.
TEST_F(ReportDialog, RecoveryLabelsNameTheRecovery) {
  BackupReportDialog dialog(recovery_report("recovery", "complete"));
  const auto labels = dialog.export_labels();
  EXPECT_EQ(labels.at("title"), "Recovery session report");
  EXPECT_EQ(labels.at("root"), "Recovery destination");
  EXPECT_EQ(labels.at("files"), "Recovered files");
  EXPECT_EQ(labels.at("fits"), "FITS read");
  EXPECT_EQ(labels.at("privacy"), "Reports contain filenames and storage paths. Review them before sharing.");
  bool closed = false;
  QObject::connect(&dialog, &QDialog::finished, [&] { closed = true; });
  // Shown first, so that the check for not being visible at the end proves the button closed it. A
  // dialog that was never shown would pass that check anyway.
  dialog.show();
  dialog.close_button->click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(dialog.isVisible());
}

// Draws three reports in light, dark and German dark, nine pictures, and adds one of the task tab
// for each of the test report's three, twelve in total.
TEST_F(ReportDialog, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  Json skipped = backup_report(40);
  skipped["status"] = "incomplete";
  skipped["skipped"] = {"/archive/2024-10-02 NGC 7000/Light_0031.fits", "/archive/2024-10-02 NGC 7000/Light_0032.fits"};
  skipped["skipped_total"] = 2;
  // Makes the skipped backup a retry as well, so one picture covers both additions to an ordinary
  // session.
  skipped["retry_of"] = "00112233445566778899aabbccddeeff";
  Json test = recovery_report("test", "complete", 12);
  // recovery_report() has no session member, so the task timings are added here. Without them the
  // task tab would have no timings to draw.
  test["session"] = {{"tasks",
                      {{{"key", "test_copy"}, {"total", 12582912}, {"unit", "bytes"}, {"done", 12582912},
                        {"status", "complete"}, {"seconds", 41.0}},
                       {{"key", "test_verify"}, {"total", 12}, {"unit", "files"}, {"done", 12}, {"status", "complete"},
                        {"seconds", 3.5}},
                       {{"key", "test_fits"}, {"total", 12}, {"unit", "files"}, {"done", 12}, {"status", "complete"},
                        {"seconds", 7.0}},
                       {{"key", "test_catalogue"}, {"total", 1}, {"unit", "step"}, {"done", 1}, {"status", "complete"},
                        {"seconds", 2.0}}}},
                     {"active", ""},
                     {"name", ""},
                     {"elapsed", 54.0},
                     {"state", "complete"}};
  const std::pair<const char*, Json> reports[] = {
      {"backup-skipped", skipped},
      {"recovery", recovery_report("recovery", "stopped", 12)},
      {"test", test},
  };
  for (const char* language : {"en", "de"}) {
    std::optional<test::InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* mode : {"light", "dark"}) {
      if (std::string(language) == "de" && std::string(mode) == "light") continue;
      apply(mode);
      for (const auto& [name, report] : reports) {
        BackupReportDialog dialog(report);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Index 2 is the file list, as the tests above confirm. The backup with left-out files
        // opens on tab 1 instead.
        dialog.tabs->setCurrentIndex(std::string(name) == "backup-skipped" ? 1 : 2);
        const QString file = QStringLiteral("backup-report-%1-%2%3")
                                 .arg(name, mode, std::string(language) == "de" ? "-de" : "");
        EXPECT_TRUE(test::shot(dialog, file, test::squeezed_wrapped_labels)) << file.toStdString();
        if (std::string(name) == "test") {
          // The suffix goes on after the language, giving names such as
          // backup-report-test-dark-de-tasks.
          dialog.tabs->setCurrentIndex(0);
          EXPECT_TRUE(test::shot(dialog, file + "-tasks", test::squeezed_wrapped_labels));
        }
      }
    }
  }
}
