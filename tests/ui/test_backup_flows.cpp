// The Backup manager's backup, check, recovery, catalogue-restore and import flows over a real
// destination written by the engine's own run through the real helper, on a real catalogue; in
// bound mode through a real task runtime whose backup tasks are scripted.

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/flows.hpp"
#include "ui/backup/repository/recovery_dialogs.hpp"
#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::test {
namespace {

namespace repo = backup_repository;
namespace kit = ui::kit;
using ui::backup::BackupFlows;
using ui::backup::RecoveryDialog;
using ui::backup::ReviewDialog;

// Gives each test a catalogue with three scanned captures and a saved job, and answers in process
// the dialogs the flows open. Tests steer it through the callbacks and `press`, then read what was
// shown from the recorded lists.
class BackupFlowsTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    // Temporary files are sent to a folder of this test's own, so that leftovers can be looked for
    // by name without meeting those of other programs.
    temp_ = root() / "tmp";
    fs::create_directories(temp_);
    // Kept apart from the value, because reading the variable gives the same empty bytes when it
    // is unset and when it is empty, and the two have to be put back differently.
    had_tmp_ = qEnvironmentVariableIsSet("TMPDIR");
    previous_tmp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temp_.string()));
    backup_tasks::set_helper_options(real_helper());
    // Three files, written before the scan that brings them into the catalogue. The counts of 3 in
    // the tests below come from here.
    capture("2024-05-01/m31_a.fits", "Light Frame", 1);
    capture("2024-05-01/m31_b.fits", "Light Frame", 2);
    capture("calibration/dark.fits", "Dark Frame", 3);
    scan();
    saved = job();
    saved.include_catalogue = true;
    // Saved again because the catalogue option was changed after the job was made; the returned
    // job replaces the local one, so later plans use what is stored.
    saved = db::session_scope([&](db::Session& db) { return backup_jobs::save_job(db, saved); });
    kit::set_dialog_answerer([this](QDialog& dialog) { return answer(dialog); });
  }
  void TearDown() override {
    // The answerer and the fault points go first, since both may refer to the test's own
    // variables. The page is shut down before it is destroyed, and the environment is put back
    // last but for the base fixture.
    kit::set_dialog_answerer({});
    db::fault_points::clear();
    // Tests bound to a task runtime have already destroyed their page, and others may not have
    // made one.
    if (page) page->shutdown();
    page.reset();
    backup_tasks::set_helper_options({});
    if (had_tmp_) qputenv("TMPDIR", previous_tmp_);
    else qunsetenv("TMPDIR");
    BackupTest::TearDown();
  }

  // Every dialog the flows open is answered here: reviews by `on_review`, the recovery picker by
  // `on_picker`, message boxes by the button named in `press` (else their default).
  bool answer(QDialog& dialog) {
    if (auto* review = qobject_cast<ReviewDialog*>(&dialog)) {
      // Recorded before the callback is called, so a callback can ask for the number of reviews to
      // tell the first one from those that follow.
      reviews.push_back(review->headline->text());
      // Reviews of a backup and of a recovery have a callback each. Where none is set the review
      // is accepted, so a plain test goes right through to the writing.
      if (review->recovery() ? on_recovery_review : on_review) {
        (review->recovery() ? on_recovery_review : on_review)(*review);
      } else {
        review->write->click();
      }
      return true;
    }
    if (auto* picker = qobject_cast<RecoveryDialog*>(&dialog)) {
      // A test that opens the picker has to set this callback beforehand: calling an empty
      // function object throws.
      on_picker(*picker);
      return true;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      boxes.push_back(box->windowTitle() + QStringLiteral(" | ") + box->text());
      // The default button is the answer unless `press` is "Yes" and the box has a standard Yes
      // button. A box with neither is rejected so that it does not stay open.
      QAbstractButton* button = box->defaultButton();
      for (QAbstractButton* candidate : box->buttons()) {
        if (!press.isEmpty() && box->standardButton(candidate) == QMessageBox::Yes && press == "Yes") button = candidate;
      }
      if (button) button->click();
      else box->reject();
      return true;
    }
    return false;
  }

  // Builds a page that is not bound to a task runtime, so its work runs as the page's own
  // operations. Shutting the window down and opening a folder are replaced by recorders; the first
  // still shuts the page down.
  BackupManagerPage& standalone() {
    page = std::make_unique<BackupManagerPage>();
    page->flows->set_window_shutdown([this] {
      ++window_shutdowns;
      page->shutdown();
    });
    page->flows->set_folder_opener([this](const QString& folder) { opened.push_back(folder); });
    return *page;
  }

  // False when the wait ran out, so callers have to check the result.
  bool settled() {
    return wait_until([&] { return !page->operation_running(); });
  }
  // Waits for the page's operations, one after another, until none follows.
  bool all_settled() {
    // One operation may start the next through a queued event. Running the event loop lets such a
    // follower begin, and only when none is running afterwards is the page at rest. The limit of
    // eight rounds keeps an endless chain from hanging the test.
    for (int round = 0; round < 8; ++round) {
      if (!settled()) return false;
      QCoreApplication::processEvents();
      if (!page->operation_running()) return true;
    }
    return false;
  }

  // A complete version of the saved job written by the flows themselves.
  std::string backed_up() {
    // Uses the page the test already has, so signal spies and references to it stay valid, and
    // makes one only when there is none.
    BackupManagerPage& p = page ? *page : standalone();
    p.flows->plan_job(QString::fromStdString(saved.id));
    // A fatal assertion cannot be used in a function that returns a value, so a failure is noted
    // here and the function goes on.
    EXPECT_TRUE(all_settled());
    return latest_run().id;
  }
  db::BackupRun latest_run() {
    return db::session_scope([](db::Session& db) {
      // Newest first, with the id deciding between runs that started at the same time.
      const auto rows = db::select<db::BackupRun>(db, "ORDER BY started_at DESC, id DESC");
      EXPECT_FALSE(rows.empty());
      // An empty row is returned when there is no run, since reading the first element of an empty
      // list is undefined; the failure has been noted above.
      return rows.empty() ? db::BackupRun{} : rows.front();
    });
  }
  // The page's read model, read now with its drive checks.
  void loaded() {
    page->read_workspace(true);
    // A fatal failure here leaves this helper but not the test that called it.
    ASSERT_TRUE(settled());
  }
  int64_t runs() {
    return db::session_scope([](db::Session& db) { return std::get<int64_t>(*db.scalar("SELECT COUNT(*) FROM backup_run")); });
  }
  // Tells whether a restore left its unpacked catalogue behind: an entry of the test's temporary
  // folder whose name begins with the prefix of such files.
  bool temporary_left() const {
    for (const auto& entry : fs::directory_iterator(temp_)) {
      if (entry.path().filename().string().rfind(ui::backup::CATALOGUE_RESTORE_PREFIX, 0) == 0) return true;
    }
    return false;
  }
  // The error boxes now open on the page. They stay until closed, so a test that expects a second
  // error closes the first one before counting again.
  std::vector<QString> error_texts() {
    std::vector<QString> texts;
    for (QMessageBox* box : error_boxes(*page)) texts.push_back(box->text());
    return texts;
  }

  backup_jobs::Job saved;
  std::unique_ptr<BackupManagerPage> page;
  // Left empty, the review is accepted.
  std::function<void(ReviewDialog&)> on_review;
  std::function<void(ReviewDialog&)> on_recovery_review;
  std::function<void(RecoveryDialog&)> on_picker;
  std::vector<QString> reviews;
  std::vector<QString> boxes;
  std::vector<QString> opened;
  // Only the value "Yes" has an effect; empty means the default button of each box.
  QString press;
  int window_shutdowns = 0;
  fs::path temp_;
  QByteArray previous_tmp_;
  bool had_tmp_ = false;
};

TEST_F(BackupFlowsTest, StandaloneBackupWritesAReviewedVersionAndShowsTheVersions) {
  BackupManagerPage& p = standalone();
  QSignalSpy changed(&p, &BackupManagerPage::changed);
  const std::string id = backed_up();
  // The review was accepted by default, and a single one shows that the plan was not made twice.
  ASSERT_EQ(reviews.size(), 1u);
  const db::BackupRun run = latest_run();
  EXPECT_EQ(run.id, id);
  EXPECT_EQ(run.status, "complete") << run.error.value_or("");
  EXPECT_EQ(run.file_count, 3);
  // Tab 2 is the list of versions; the page moves there by itself once the backup has ended.
  EXPECT_EQ(p.tabs->currentIndex(), 2);
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(error_texts().empty());
}

TEST_F(BackupFlowsTest, CancelledReviewReloadsAndRereadKeepsTheRetry) {
  BackupManagerPage& p = standalone();
  on_review = [](ReviewDialog& review) { review.cancel->click(); };
  // The epoch is noted before the flow so that the reloads it causes can be counted as a
  // difference.
  const uint64_t before = p.work_epoch();
  p.flows->plan_job(QString::fromStdString(saved.id));
  ASSERT_TRUE(all_settled());
  EXPECT_EQ(reviews.size(), 1u);
  // Nothing is entered in the history until a review is accepted.
  EXPECT_EQ(runs(), 0);
  // The preview, then the reload with drive checks.
  EXPECT_EQ(p.work_epoch(), before + 2);

  // After a version exists its objects are trusted from evidence, and the review offers to read
  // them again: that plans again, still as the retry it was.
  on_review = {};
  backed_up();
  // Emptied because the callback below goes by the number of reviews, and the two earlier ones
  // would be counted as well.
  reviews.clear();
  // The first review asks for the objects to be read again, which leads to a second review. That
  // one is cancelled, which ends the loop.
  on_review = [&](ReviewDialog& review) {
    if (reviews.size() == 1) {
      ASSERT_NE(review.reread_button, nullptr);
      return review.reread_button->click();
    }
    review.cancel->click();
  };
  // The id marks the plan as a retry. Both headlines have to say so, which shows that the mark
  // survives planning again.
  p.flows->review(backup_plan::build_plan(saved), std::string("earlier-run"));
  ASSERT_TRUE(all_settled());
  EXPECT_EQ(reviews, (std::vector<QString>{"Backup retry preview", "Backup retry preview"}));
}

TEST_F(BackupFlowsTest, StoppedBackupKeepsVerifiedFilesAndSaysSo) {
  BackupManagerPage& p = standalone();
  // Digests of the three sources, taken before and after, to show that a stopped backup does not
  // alter them.
  const auto sources = [&] {
    std::vector<std::string> digests;
    for (const char* rel : {"2024-05-01/m31_a.fits", "2024-05-01/m31_b.fits", "calibration/dark.fits"})
      digests.push_back(backup_plan::digest_file(tree() / rel));
    return digests;
  };
  const auto before = sources();
  db::fault_points::install([&](std::string_view point) {
    if (point != "backup-object-published") return;
    // The person clicks "Stop safely" while the first object is published.
    QMetaObject::invokeMethod(&p, [&] { p.cancel_work(); }, Qt::BlockingQueuedConnection);
  });
  p.flows->plan_job(QString::fromStdString(saved.id));
  ASSERT_TRUE(all_settled());
  db::fault_points::clear();
  EXPECT_EQ(p.status->text(), "Stopped safely. Verified files remain available for the next run.");
  // A stop on request is its own state, and it raises no error box.
  EXPECT_EQ(latest_run().status, "stopped");
  EXPECT_EQ(p.tabs->currentIndex(), 2);
  EXPECT_EQ(sources(), before);
  EXPECT_TRUE(error_texts().empty());
}

TEST(BackupFailureText, ChangedDestinationAndSilentDriveAreExplainedFirst) {
  const QString changed = "The destination identity changed. Review its binding before backing up.";
  const QString silent =
      "The backup stopped because a file access did not respond. Check the source drive and backup destination "
      "before retrying.";
  // Each pair is the raw error and the text shown. The explanation comes first and the raw error
  // follows after an empty line, so no detail is lost. The last row has both marks, and there the
  // changed destination wins over the silent drive.
  const std::vector<std::pair<QString, QString>> table = {
      {"ValueError: backup_destination_changed", changed + "\n\nValueError: backup_destination_changed"},
      {"FileAccessTimeout: read /mnt/a.fits", silent + "\n\nFileAccessTimeout: read /mnt/a.fits"},
      // Only at the start: a path naming the kind is no silent drive.
      {"OSError: [Errno 5] FileAccessTimeout: x", "OSError: [Errno 5] FileAccessTimeout: x"},
      {"FileAccessTimeout: backup_destination_changed", changed + "\n\nFileAccessTimeout: backup_destination_changed"},
  };
  for (const auto& [error, shown] : table) EXPECT_EQ(ui::backup::backup_failure_text(error), shown) << error.toStdString();
}

// A helper killed while it writes the first copy ends the backup and the recovery with the
// helper's failure; sources stay as they were and the recovery folder holds no partial file.
TEST_F(BackupFlowsTest, KilledHelperEndsBackupAndRecoveryWithItsFailure) {
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  loaded();
  // Maps each file's path relative to the folder to the digest of its contents, so two states of a
  // tree can be compared whole: a missing, added or altered file makes the maps differ.
  const auto digests = [&](const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) found[fs::relative(entry.path(), folder).string()] = backup_plan::digest_file(entry.path());
    }
    return found;
  };
  const auto sources = digests(tree());
  // The contents the first version holds, whatever their names; recovered files are checked
  // against these.
  std::set<std::string> known;
  for (const auto& [rel, digest] : sources) known.insert(digest);
  // A file the first version does not have. Without it the second backup would have no new object
  // to write, and the helper would not reach the point where it dies.
  capture("2024-06-02/ngc_new.fits", "Light Frame", 9);
  scan();
  const auto with_new = digests(tree());

  // From here on the helper is a program that ends after its scratch write. The version made above
  // was written by the real one and is intact.
  backup_tasks::set_helper_options(
      backup_io::Options{backup_io::TIMEOUT, {CORVANE_KILLED_FILE_IO, "after scratch write"}, {}});
  p.flows->plan_job(QString::fromStdString(saved.id));
  ASSERT_TRUE(all_settled());
  ASSERT_EQ(error_texts().size(), 1u);
  EXPECT_FALSE(error_texts().front().isEmpty());
  EXPECT_EQ(digests(tree()), with_new);
  // Closed so that the single error expected from the recovery is counted alone.
  for (QMessageBox* box : error_boxes(p)) box->close();

  const fs::path folder = root() / "recovered";
  // Chooses the files that match the picker's filter, names the target folder and asks for the
  // preview, as a person would.
  on_picker = [&](RecoveryDialog& picker) {
    picker.select_matching->click();
    picker.folder->setText(QString::fromStdString(folder.string()));
    picker.preview->click();
  };
  boxes.clear();
  p.flows->restore(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  ASSERT_EQ(error_texts().size(), 1u);
  for (const QString& box : boxes) EXPECT_FALSE(box.startsWith("Recovery complete")) << box.toStdString();
  // The recovery may have ended before the folder was made. If it exists, any file in it must have
  // the full contents of a source; a part of one would have an unknown digest.
  if (fs::exists(folder)) {
    for (const auto& [rel, digest] : digests(folder)) EXPECT_TRUE(known.contains(digest)) << rel;
  }
  EXPECT_EQ(digests(tree()), with_new);
}

TEST_F(BackupFlowsTest, StoppedRecoveryLeavesOnlyVerifiedFiles) {
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  loaded();
  const fs::path folder = root() / "recovered";
  on_picker = [&](RecoveryDialog& picker) {
    picker.select_matching->click();
    picker.folder->setText(QString::fromStdString(folder.string()));
    picker.preview->click();
  };
  db::fault_points::install([&](std::string_view point) {
    // The stop comes once the recovery has been entered in the history. The call blocks the
    // working thread until the page has taken the request, as in the stopped backup.
    if (point != "recovery-history-begun") return;
    QMetaObject::invokeMethod(&p, [&] { p.cancel_work(); }, Qt::BlockingQueuedConnection);
  });
  boxes.clear();
  p.flows->restore(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  db::fault_points::clear();
  // The same words as for a stopped backup.
  EXPECT_EQ(p.status->text(), "Stopped safely. Verified files remain available for the next run.");
  for (const QString& box : boxes) EXPECT_FALSE(box.startsWith("Recovery complete")) << box.toStdString();
  EXPECT_TRUE(error_texts().empty());
  if (fs::exists(folder)) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string digest = backup_plan::digest_file(entry.path());
      // A file passes if its contents equal any of the three sources, whatever name it was
      // recovered under.
      bool matches = false;
      for (const char* rel : {"2024-05-01/m31_a.fits", "2024-05-01/m31_b.fits", "calibration/dark.fits"})
        matches = matches || backup_plan::digest_file(tree() / rel) == digest;
      EXPECT_TRUE(matches) << entry.path();
    }
  }
}

TEST_F(BackupFlowsTest, RetryRefusalsAreWorded) {
  // Codes are matched as a whole. The last row only begins with a known code, so it is shown
  // unchanged.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"retry_unavailable", "Only failed or stopped backup runs can be retried."},
      {"retry_job_removed", "Restore the deleted backup plan before retrying this run."},
      {"retry_settings_changed", "The backup plan has changed. Start a new backup from the plan instead."},
      {"retry_unavailable in a longer text", "retry_unavailable in a longer text"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(ui::backup::retry_refusal_text(code), text) << code;

  // A complete run cannot be retried: the real refusal reaches the error dialog.
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  p.flows->retry(QString::fromStdString(id));
  // Read without waiting: the refusal comes before any work is started, as the check for a running
  // operation confirms.
  EXPECT_EQ(error_texts(), std::vector<QString>{"Only failed or stopped backup runs can be retried."});
  EXPECT_FALSE(p.operation_running());
}

TEST_F(BackupFlowsTest, IntegrityCheckAndRecoveryOfARealVersion) {
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  loaded();
  // Reads the version's objects again against the digests of its inventory.
  p.flows->verify(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  EXPECT_EQ(p.status->text(), "All backup checksums verified.");

  const fs::path folder = root() / "recovered";
  on_picker = [&](RecoveryDialog& picker) {
    picker.select_matching->click();
    picker.folder->setText(QString::fromStdString(folder.string()));
    picker.preview->click();
  };
  // Set up after the backup and the check, so it counts what the recovery alone causes.
  QSignalSpy changed(&p, &BackupManagerPage::changed);
  p.flows->restore(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  ASSERT_EQ(reviews.size(), 2u);  // the backup's and the recovery's
  ASSERT_FALSE(boxes.empty());
  // The last box is the result. Three files are new in an empty folder, hence 3 recovered and 0
  // already there.
  EXPECT_TRUE(boxes.back().startsWith("Recovery complete | 3 files recovered and verified; 0 existing files verified. "
                                      "Import the recovery folder to catalogue them."))
      << boxes.back().toStdString();
  ASSERT_EQ(opened.size(), 1u);
  // The opener may be given a path with links resolved, so the expected folder is resolved too
  // before the comparison.
  EXPECT_EQ(fs::path(opened.front().toStdString()), fs::canonical(folder));
  EXPECT_GE(changed.count(), 1);

  // Recovered again into the same folder, every file is already there and only verified.
  p.flows->restore(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  EXPECT_TRUE(boxes.back().startsWith("Recovery complete | 0 files recovered and verified; 3 existing files verified."))
      << boxes.back().toStdString();
  EXPECT_TRUE(error_texts().empty());
}

// The texts of a version's card, by the version's id.
QStringList card_texts(BackupManagerPage& page, const std::string& id) {
  // Cards are in the order of the shown runs, so the index of a run is also that of its card. The
  // loop stops at the shorter of the two, and a version without a card gives an empty list.
  const std::vector<backup_workspace::Run> shown = page.versions->shown_runs();
  for (size_t i = 0; i < shown.size() && i < page.versions->cards.size(); ++i) {
    if (shown[i].id != id) continue;
    QStringList texts;
    for (QLabel* label : page.versions->cards[i]->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
  return {};
}

// A byte flipped in one object: the check names the file, and the version's card says what was
// found (a problem chip and the count) through every reload until a check passes again.
TEST_F(BackupFlowsTest, DamageFoundByACheckStaysOnTheVersionsCardUntilACheckPasses) {
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  loaded();
  const Json inventory = repo::read_inventory(destination(), latest_run().inventory);
  const Json& first = inventory["entries"][0];
  // The inventory keeps object paths relative to the destination.
  const fs::path object = destination() / first["object"].get<std::string>();
  const std::string intact = read_file(object);
  std::string damaged = intact;
  // One bit in the middle is turned. The size stays as it was, so the digest has to reveal the
  // damage.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x01);
  // A file without write permission for its owner could not be overwritten, so the permission is
  // added first.
  fs::permissions(object, fs::perms::owner_write, fs::perm_options::add);
  write_file(object, damaged);

  p.flows->verify(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  ASSERT_EQ(error_texts().size(), 1u);
  EXPECT_EQ(error_texts().front(), QString::fromStdString(first["relative"].get<std::string>() + ": checksum mismatch"));
  for (QMessageBox* box : error_boxes(p)) box->close();
  const QString found = "The last integrity check found 1 damaged or missing file. Recover what you need from an "
                        "intact version, and check this one again after repairing the destination.";
  // The page is reloaded at the end of each turn, so the second look sees a card built from stored
  // results and not from the check that has just ended.
  for (const char* when : {"after the check", "after another reload"}) {
    SCOPED_TRACE(when);
    const QStringList texts = card_texts(p, id);
    EXPECT_TRUE(texts.contains("Damage found")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(found)) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("Complete"));
    loaded();
  }

  // With the old bytes back the same check passes, and its result replaces the earlier finding on
  // the card.
  write_file(object, intact);
  p.flows->verify(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  EXPECT_EQ(p.status->text(), "All backup checksums verified.");
  const QStringList texts = card_texts(p, id);
  EXPECT_TRUE(texts.contains("Complete")) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains("Damage found"));
}

// A preview prepares a review and no more: cancelling that review leaves nothing reported as
// finished or complete.
TEST_F(BackupFlowsTest, APreviewWhoseReviewIsCancelledReportsNothingAsFinished) {
  BackupManagerPage& p = standalone();
  const std::string id = backed_up();
  loaded();
  // Hears the closing words of every piece of work on the page; the backup made before is not
  // counted.
  QSignalSpy finished(p.work(), &ui::kit::WorkReporter::finished);
  on_picker = [&](RecoveryDialog& picker) {
    picker.select_matching->click();
    picker.folder->setText(QString::fromStdString((root() / "recovered").string()));
    picker.preview->click();
  };
  on_recovery_review = [](ReviewDialog& review) { review.cancel->click(); };
  p.flows->restore(QString::fromStdString(id));
  ASSERT_TRUE(all_settled());
  ASSERT_EQ(reviews.size(), 2u);  // the backup's and the recovery's
  // The first argument of the signal is the text shown. Work may report its end, but not with
  // words that claim a finished recovery.
  for (const QList<QVariant>& said : finished) {
    EXPECT_FALSE(said.front().toString().startsWith("Finished")) << said.front().toString().toStdString();
  }
  EXPECT_FALSE(p.monitor->activity().has_value());
  EXPECT_TRUE(p.panel->isHidden());
  // Even the folder is not made before the review is accepted.
  EXPECT_FALSE(fs::exists(root() / "recovered"));
}

// Begins with a complete version that contains a catalogue copy, then lets a test damage that copy
// or its inventory and try to restore it.
class CatalogueRestore : public BackupFlowsTest {
 protected:
  void SetUp() override {
    BackupFlowsTest::SetUp();
    standalone();
    run_id = backed_up();
    loaded();
    const Json inventory = repo::read_inventory(destination(), latest_run().inventory);
    // The inventory holds the copy's path relative to the destination; here it is resolved to the
    // real file so that tests can overwrite it.
    copy = repo::_inside(destination(), inventory["catalogue"]["path"].get<std::string>());
    // Taken after the backup, so it is the count both in the catalogue and in its copy.
    frames_before = frames();
  }
  int64_t frames() {
    return db::session_scope([](db::Session& db) { return std::get<int64_t>(*db.scalar("SELECT COUNT(*) FROM frame")); });
  }
  // Restores from the version; true when the question was asked.
  bool restore() {
    // The boxes are cleared first so that the search below does not find the question of an
    // earlier call.
    boxes.clear();
    page->flows->catalogue(QString::fromStdString(run_id));
    EXPECT_TRUE(settled());
    // Delivers what the ended operation has queued before the boxes are searched.
    QCoreApplication::processEvents();
    for (const QString& box : boxes) {
      if (box.startsWith("Restore this catalogue?")) return true;
    }
    return false;
  }
  std::string run_id;
  fs::path copy;
  int64_t frames_before = 0;
};

TEST_F(CatalogueRestore, FaultyCopiesNeverReachTheQuestion) {
  // Together with the counter of window shutdowns this shows how far a restore got: neither may
  // move for a copy that is refused.
  QSignalSpy restart(page.get(), &BackupManagerPage::restart_requested);
  const fs::path inventory_file = destination() / latest_run().inventory;
  const auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto write = [](const fs::path& file, const std::string& bytes) {
    // Adds write permission for the owner first. The stream on the next line is a temporary, so it
    // is flushed and closed by the end of that statement and the restore reads complete bytes.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string original = read(copy);
  const std::string original_inventory = read(inventory_file);
  struct Fault {
    const char* name;
    std::function<void()> apply;
  };
  // The two faults stop at different checks. The first fails on the digest; the second passes the
  // digest and has to be caught by looking at the contents.
  const std::vector<Fault> faults = {
      // The digest recorded in the inventory no longer matches.
      {"flipped byte",
       [&] {
         std::string flipped = original;
         // The length stays the same, so the size cannot give the change away.
         flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
         write(copy, flipped);
       }},
      // Its digest matches, but it is no catalogue.
      {"not a catalogue",
       [&] {
         const std::string bytes(4096, 'x');
         write(copy, bytes);
         Json record = parse_json(original_inventory);
         // The digest is taken from the file just written, so the inventory and the copy agree and
         // the digest check lets the copy through.
         record["catalogue"]["digest"] = backup_plan::digest_file(copy);
         write(inventory_file, json_text(record));
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Both files are put back before each fault, so the second one does not work on top of the
    // first.
    write(copy, original);
    write(inventory_file, original_inventory);
    fault.apply();
    for (QMessageBox* box : error_boxes(*page)) box->close();
    // False means that the question was not asked: a faulty copy is turned away before a person
    // has to decide anything.
    EXPECT_FALSE(restore());
    EXPECT_EQ(error_texts().size(), 1u);
    EXPECT_FALSE(temporary_left());
  }
  EXPECT_EQ(restart.count(), 0);
  EXPECT_EQ(window_shutdowns, 0);
  EXPECT_EQ(frames(), frames_before);
}

TEST_F(CatalogueRestore, CancelAndBusyDispatcherChangeNothing) {
  QSignalSpy restart(page.get(), &BackupManagerPage::restart_requested);
  EXPECT_TRUE(restore());  // the default answer is Cancel
  EXPECT_FALSE(temporary_left());
  EXPECT_EQ(window_shutdowns, 0);

  // From now on the question is answered with Yes, so what stops the next restore is the lock and
  // not the answer.
  press = "Yes";
  {
    // The lock lasts to the end of this block. The question is still asked, so the lock is tried
    // after the answer, and the refusal leaves the window running.
    auto held = db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER);
    EXPECT_TRUE(restore());
  }
  EXPECT_EQ(error_texts(), std::vector<QString>{"Stop scheduled operations before restoring the catalogue."});
  EXPECT_FALSE(temporary_left());
  EXPECT_EQ(window_shutdowns, 0);
  EXPECT_EQ(restart.count(), 0);
  EXPECT_EQ(frames(), frames_before);
}

TEST_F(CatalogueRestore, FailedReplacementReopensTheCatalogueAndStillRestarts) {
  QSignalSpy restart(page.get(), &BackupManagerPage::restart_requested);
  press = "Yes";
  // Fails the restore at the step that puts the new file in place, when the window has already
  // been shut down.
  db::fault_points::install([](std::string_view point) {
    if (point == "restore-rename") throw OSError("[Errno 5] Input/output error", 5);
  });
  EXPECT_TRUE(restore());
  db::fault_points::clear();
  // The window is stopped and cannot go on, so the restart is asked for although the replacement
  // failed.
  EXPECT_EQ(window_shutdowns, 1);
  EXPECT_EQ(restart.count(), 1);
  ASSERT_FALSE(boxes.empty());
  // This error arrives as a dialog of its own and is therefore found among the answered boxes.
  EXPECT_EQ(boxes.back(), "Backup manager | [Errno 5] Input/output error");
  // The old catalogue has to be open again after the failure; the count that follows reads through
  // it.
  EXPECT_NE(db::current_engine(), nullptr);
  EXPECT_EQ(frames(), frames_before);
  EXPECT_FALSE(temporary_left());
}

TEST_F(CatalogueRestore, YesReplacesTheCatalogueWithTheVersionsCopyAndRestarts) {
  QSignalSpy restart(page.get(), &BackupManagerPage::restart_requested);
  const auto projects = [] {
    return db::session_scope([](db::Session& db) { return std::get<int64_t>(*db.scalar("SELECT COUNT(*) FROM project")); });
  };
  const int64_t at_backup = projects();
  // Exists in the present catalogue but not in the copy, so its disappearance proves that the file
  // was really replaced. The frames were not touched and keep their number.
  project("Made after the backup", {});
  ASSERT_EQ(projects(), at_backup + 1);
  press = "Yes";
  EXPECT_TRUE(restore());
  EXPECT_EQ(window_shutdowns, 1);
  EXPECT_EQ(restart.count(), 1);
  EXPECT_EQ(projects(), at_backup);
  EXPECT_EQ(frames(), frames_before);
  EXPECT_FALSE(temporary_left());
  EXPECT_TRUE(error_texts().empty());
}

TEST_F(CatalogueRestore, MissingOrEscapingCatalogueEntriesAreRefused) {
  const fs::path inventory_file = destination() / latest_run().inventory;
  // Changes the catalogue entry alone and keeps the rest of the inventory as it was written.
  const auto rewrite = [&](const Json& catalogue) {
    // The reading stream lives inside the inner function and is closed when that returns, before
    // the same file is opened for writing and cut to nothing.
    Json record = parse_json([&] {
      std::ifstream in(inventory_file);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    record["catalogue"] = catalogue;
    fs::permissions(inventory_file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(inventory_file, std::ios::trunc) << json_text(record);
  };
  // Stored as a JSON null, the form of an inventory without a catalogue copy.
  rewrite(nullptr);
  EXPECT_FALSE(restore());
  EXPECT_EQ(error_texts(), std::vector<QString>{"This backup contains no catalogue copy."});
  EXPECT_FALSE(temporary_left());

  // The first refusal's box is closed so that the next one is counted alone.
  for (QMessageBox* box : error_boxes(*page)) box->close();
  // The path climbs two folders up and out of the destination, so it must be refused rather than
  // followed.
  rewrite(Json{{"path", "../../outside.sqlite3"}, {"digest", std::string(64, '0')}});
  EXPECT_FALSE(restore());
  EXPECT_EQ(error_texts().size(), 1u);
  EXPECT_FALSE(temporary_left());
}

TEST_F(BackupFlowsTest, OpeningAKnownBackupImportsNothingAndReloads) {
  BackupManagerPage& p = standalone();
  backed_up();
  EXPECT_TRUE(p.open_existing->isVisible());
  QString asked;
  // Takes over for the folder chooser and hands every other dialog to the fixture's own answers.
  kit::set_dialog_answerer([&](QDialog& dialog) {
    auto* chooser = qobject_cast<QFileDialog*>(&dialog);
    if (!chooser) return answer(dialog);
    asked = chooser->windowTitle();
    chooser->selectFile(QString::fromStdString(destination().string()));
    // The file dialog keeps this method protected, while its base class has it public. Going
    // through the base reaches it, and as it is virtual the file dialog's own version still runs.
    static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
    return true;
  });
  QSignalSpy changed(&p, &BackupManagerPage::changed);
  const int64_t before = runs();
  const uint64_t epoch = p.work_epoch();
  p.open_existing->trigger();
  ASSERT_TRUE(all_settled());
  EXPECT_EQ(asked, "Open existing backup");
  // The version is already in the history, so it is recognised and no second row is added.
  EXPECT_EQ(runs(), before);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(p.work_epoch(), epoch + 2);  // the import, then the reload
}

// The visible texts of the shown cards of `panel`, in order.
QStringList card_texts(QWidget& panel, QWidget& window) {
  QStringList texts;
  for (ui::kit::Card* card : panel.findChildren<ui::kit::Card*>()) {
    // A card counts if it would be seen with the window open and has been given a height. A card
    // that exists but was not laid out is skipped, which is the state this test is meant to catch.
    if (!card->isVisibleTo(&window) || card->height() <= 0) continue;
    for (QLabel* label : card->findChildren<QLabel*>()) {
      if (label->isVisibleTo(&window) && label->height() > 0 && !label->text().isEmpty()) texts << label->text();
    }
  }
  return texts;
}

TEST_F(BackupFlowsTest, CardsFillAtOnceAfterARecoveryTestAndARestoreFromTheTrash) {
  BackupManagerPage& p = standalone();
  // The window is given a size and shown because the card texts are judged by real heights.
  p.resize(1200, 900);
  p.show();
  const std::string id = backed_up();
  loaded();
  // Accepts the dialogs that trashing, testing and reporting open, and sends the rest to the
  // fixture's own answers.
  kit::set_dialog_answerer([this](QDialog& dialog) {
    if (auto* trash = qobject_cast<ui::backup::TrashReviewDialog*>(&dialog)) {
      trash->confirm->click();
      return true;
    }
    if (auto* test = qobject_cast<ui::backup::RecoveryTestDialog*>(&dialog)) {
      test->folder_field->setText(QString::fromStdString((root() / "tests").string()));
      test->preview->click();
      return true;
    }
    if (auto* review = qobject_cast<ui::backup::RecoveryTestReview*>(&dialog)) {
      review->start->click();
      return true;
    }
    if (auto* report = qobject_cast<ui::backup::BackupReportDialog*>(&dialog)) {
      report->close_button->click();
      return true;
    }
    return answer(dialog);
  });
  // Looked up again by id at each call, since the status changes from complete to deleted and
  // back, and a copy held from before would be out of date.
  const auto version = [&] {
    for (const backup_workspace::Run& run : p.workspace().runs) {
      if (run.id == id) return run;
    }
    ADD_FAILURE() << "version " << id << " not shown";
    return backup_workspace::Run{};
  };

  // The test's card is on the recoveries tab, which the test opened, with its figures.
  p.versions->test_recovery(version());
  ASSERT_TRUE(all_settled());
  // Lets the layout finish before heights are read.
  settle();
  EXPECT_EQ(p.tabs->currentWidget(), p.history);
  const QStringList tested = card_texts(*p.history, p);
  // Exactly one title, so the test is neither missing nor shown twice.
  EXPECT_TRUE(tested.filter(QStringLiteral("Recovery test · ")).size() == 1) << tested.join(" | ").toStdString();
  EXPECT_TRUE(tested.contains(QStringLiteral("FITS files read: 3 · Catalogue: Passed"))) << tested.join(" | ").toStdString();

  // Moved to the trash and back: the versions list shows the version's card again.
  p.tabs->setCurrentIndex(2);
  p.versions->trash_run(version());
  ASSERT_TRUE(all_settled());
  // A deleted version is looked for in the trash view, so the view is switched before its card is
  // expected.
  p.versions->set_trash_view(true);
  settle();
  ASSERT_EQ(version().status, "deleted");
  EXPECT_TRUE(card_texts(*p.versions_body->parentWidget(), p).contains(QString::fromStdString(version().name)));
  p.versions->restore_trash(version());
  ASSERT_TRUE(all_settled());
  // Back to the normal list, which has to show the card without a further reload.
  p.versions->set_trash_view(false);
  settle();
  ASSERT_EQ(version().status, "complete");
  const QStringList restored = card_texts(*p.versions_body->parentWidget(), p);
  EXPECT_TRUE(restored.contains(QString::fromStdString(version().name))) << restored.join(" | ").toStdString();
  EXPECT_TRUE(restored.contains(QStringLiteral("Complete"))) << restored.join(" | ").toStdString();
}

TEST_F(BackupFlowsTest, BoundPreviewIsATaskAndItsReviewStartsTheBackupTask) {
  TaskController rt(db::init());
  // The runtime has to be ready before the page is bound to it and hands over work.
  ASSERT_TRUE(wait_until([&] { return rt.is_ready(); }));
  page = std::make_unique<BackupManagerPage>();
  std::vector<Request> requests;
  backup_plan::Plan plan = backup_plan::build_plan(saved);
  // Objects known from earlier evidence, so the review offers to read them again.
  for (backup_plan::Entry& entry : plan.entries) entry.trusted_mtime_ns = entry.mtime_ns;
  // Keeps each request for the checks and runs a scripted task in its place, so this test covers
  // what is asked for and in which order, not the copying.
  page->set_submitter([&](TaskController& runtime, const Request& request) {
    requests.push_back(request);
    const Spec spec({.kind = backup_tasks::kind(request), .scope = request.name,
                     .deduplication_key = backup_tasks::key(request)});
    // The plan and the action are captured by value because the task may run after this call has
    // returned. A preview publishes the plan as its result, which leads to the review; other
    // actions simply succeed.
    return runtime.submit(spec, new CallableAdapter([plan, action = request.action](const Context& context) {
      if (action == "preview") context.publish(std::any(Published{"result", plan}));
      return Result(State::SUCCEEDED);
    }));
  });
  page->bind_tasks(&rt, {});
  page->show();
  // The first review asks to read the objects again and the second is accepted. This makes three
  // requests: preview, preview with checking of existing objects, and create.
  on_review = [&](ReviewDialog& review) {
    if (reviews.size() == 1 && review.reread_button) return review.reread_button->click();
    review.write->click();
  };
  page->flows->plan(saved, std::string("stopped-run"));
  ASSERT_TRUE(wait_until([&] { return requests.size() == 3; }));
  EXPECT_EQ(backup_tasks::kind(requests[0]), "backup.preview");
  EXPECT_EQ(requests[0].job_id, saved.id);
  EXPECT_FALSE(requests[0].verify_existing);
  EXPECT_EQ(requests[1].action, "preview");
  EXPECT_TRUE(requests[1].verify_existing);
  EXPECT_EQ(reviews, (std::vector<QString>{"Backup retry preview", "Backup retry preview"}));
  EXPECT_EQ(requests[2].action, "create");
  // The id given at the start comes through both previews to the task that writes.
  EXPECT_EQ(requests[2].retry_of, "stopped-run");
  EXPECT_EQ(std::get<backup_plan::Plan>(requests[2].plan).job.id, saved.id);
  // In bound mode the work belongs to the runtime, so the page does not count it as an operation
  // of its own.
  EXPECT_FALSE(page->operation_running());
  ASSERT_TRUE(wait_until([&] { return !page->followed_task(); }));
  // The page holds a pointer to the runtime, which is a local of this test, so the page is shut
  // down and destroyed first and the runtime drained afterwards.
  page->shutdown();
  page.reset();
  rt.drain(WAIT_MS);
}

TEST_F(BackupFlowsTest, BoundCheckAndRecoveryAreTasksWithTheVersionsFields) {
  TaskController rt(db::init());
  ASSERT_TRUE(wait_until([&] { return rt.is_ready(); }));
  page = std::make_unique<BackupManagerPage>();
  std::vector<Request> requests;
  page->set_submitter([&](TaskController& runtime, const Request& request) {
    requests.push_back(request);
    const Spec spec({.kind = backup_tasks::kind(request), .scope = request.name,
                     .deduplication_key = backup_tasks::key(request)});
    // Each task succeeds at once without a result, because the fields of the requests are all that
    // matters here.
    return runtime.submit(spec, new CallableAdapter([](const Context&) { return Result(State::SUCCEEDED); }));
  });
  page->bind_tasks(&rt, {});
  backup_workspace::Snapshot shown;
  shown.runs.push_back({.id = "run-1", .name = "Nightly", .root = "/mnt/drive", .inventory = ".corvane-backup/versions/run-1/inventory.json",
                        .started_at = "2024-05-01T20:00:00+00:00", .status = "complete", .job_id = saved.id});
  // The version exists in the page's model alone. It has to be applied before the check, which is
  // given only its id and takes the root, inventory and job from the model.
  page->apply(shown);
  page->flows->verify("run-1");
  backup_recovery::RecoveryPlan plan;
  plan.root = root() / "recovered";
  plan.items.push_back({.source = "/mnt/drive/.corvane-backup/objects/ab/abc", .target = plan.root / "a.fits",
                        .digest = "abc", .size = 10});
  plan.source_root = "/mnt/drive";
  plan.name = "Nightly";
  plan.backup_id = "run-1";
  // Opens the review of a recovery, which the fixture accepts by default, and so submits the
  // second task.
  page->flows->review_recovery(plan);
  // Both requests are there without waiting, since they are handed over within the calls above;
  // the count also guards the indexes that follow.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].action, "check");
  EXPECT_EQ(requests[0].root, "/mnt/drive");
  EXPECT_EQ(requests[0].run_id, "run-1");
  EXPECT_EQ(requests[0].job_id, saved.id);
  EXPECT_EQ(requests[0].inventory, ".corvane-backup/versions/run-1/inventory.json");
  EXPECT_EQ(requests[1].action, "recovery");
  EXPECT_EQ(requests[1].root, "/mnt/drive");
  EXPECT_EQ(requests[1].name, "Nightly");
  EXPECT_EQ(requests[1].run_id, "run-1");
  // The plan travels inside the request, so the task recovers the very items that were reviewed.
  EXPECT_EQ(std::get<backup_recovery::RecoveryPlan>(requests[1].plan).items, plan.items);
  EXPECT_FALSE(page->operation_running());
  // The same order as in the other bound test: the page goes before the runtime it points to.
  page->shutdown();
  page.reset();
  rt.drain(WAIT_MS);
}

}  // namespace
}  // namespace corvane::test
